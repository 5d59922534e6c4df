#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/render/built_in_meshes.h"
#include "platform/render/draw_queue.h"
#include "platform/render/gl/draw_stats.h"
#include "platform/render/gl/gl_mesh_cache.h"
#include "platform/render/gl/gl_texture_cache.h"
#include "platform/render/gl/scene_pass.h"
#include "platform/render/gl/ui_pass.h"
#include "platform/render/ui_draw_list.h"

namespace engine {

class Engine;

// Draws one frame of an engine: the 3D view of every camera (DrawQueue, ScenePass), then the UI
// draw list the UiDrawSource service fills (UiPass), into an offscreen target of the screen's
// size. Present copies the target to the window; ReadPixels reads it back (screenshots, golden
// images), so the last frame stays readable after it was presented. Needs a current GL 3.3
// context for its whole life.
class FrameRenderer {
 public:
  explicit FrameRenderer(Engine& engine);
  ~FrameRenderer();
  FrameRenderer(const FrameRenderer&) = delete;
  FrameRenderer& operator=(const FrameRenderer&) = delete;

  // Draws the engine's current state at the size of engine.screen().
  void Render();
  // Copies the last frame to the default framebuffer of `width` x `height` pixels, scaled.
  void Present(int width, int height);
  // The last frame as RGBA8, rows from the top, fully opaque; false before the first frame.
  bool ReadPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) const;

  const DrawStats& stats() const { return stats_; }
  const DrawQueue& queue() const { return queue_; }
  ScenePass& scenePass() { return *scenePass_; }
  // The list of the last frame (what the UI layer filled, or what a test drew).
  const UiDrawList& uiList() const { return uiList_; }
  // Draws `list` instead of asking the UiDrawSource service (tests and benches); null goes
  // back to the service.
  void SetUiListOverride(const UiDrawList* list) { uiOverride_ = list; }

 private:
  void EnsureTarget(int width, int height);
  void ReleaseTarget();

  Engine& engine_;
  GlTextureCache textures_;
  GlMeshCache meshes_;
  std::unique_ptr<ScenePass> scenePass_;
  std::unique_ptr<UiPass> uiPass_;
  DrawQueue queue_;
  UiDrawList uiList_;
  const UiDrawList* uiOverride_ = nullptr;
  DrawStats stats_;
  unsigned framebuffer_ = 0, colour_ = 0, depthStencil_ = 0;
  int width_ = 0, height_ = 0;
  bool drawn_ = false;
};

}  // namespace engine
