#pragma once

#include "platform/render/gl/draw_stats.h"
#include "platform/render/gl/gl_program.h"

namespace engine {

class GlTextureCache;
class Log;
struct UiDrawList;

// Draws a UiDrawList over what is on screen, command by command: Draw commands blended where
// the stencil equals their reference, PushMask and PopMask raising or lowering the stencil under
// their triangles without touching colour. Neighbouring Draw commands with the same texture,
// alpha mode and stencil reference whose indices follow each other go out as one draw call.
// The stencil is cleared to 0 first. Commands whose index range lies outside the list are
// skipped with one log line. Needs a current context.
class UiPass {
 public:
  UiPass(Log& log, GlTextureCache& textures);
  ~UiPass();
  UiPass(const UiPass&) = delete;
  UiPass& operator=(const UiPass&) = delete;

  // `width` x `height`: the screen in pixels, which the list's positions are in.
  void Draw(const UiDrawList& list, int width, int height, DrawStats& stats);

 private:
  Log& log_;
  GlTextureCache& textures_;
  GlProgram program_;
  int uScreen_ = -1, uTexture_ = -1, uAlphaOnly_ = -1;
  unsigned vao_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0;
  std::size_t vertexCapacity_ = 0, indexCapacity_ = 0;
  bool reportedBadRange_ = false;
};

}  // namespace engine
