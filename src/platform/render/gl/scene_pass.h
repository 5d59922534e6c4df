#pragma once

#include <vector>

#include "platform/render/gl/draw_stats.h"
#include "platform/render/gl/gl_program.h"

namespace engine {

class DrawQueue;
class GlMeshCache;
class GlTextureCache;
class Log;
class Mesh;

// Draws a DrawQueue with GL: each camera clears its pixel rect as its clear flags say, then its
// batches go out as one instanced draw each, opaque ones with depth writes, transparent ones
// blended without. When the driver refuses the scene program, one log line says why and
// everything is drawn flat magenta. Needs a current context.
class ScenePass {
 public:
  ScenePass(Log& log, GlTextureCache& textures, GlMeshCache& meshes);
  ~ScenePass();
  ScenePass(const ScenePass&) = delete;
  ScenePass& operator=(const ScenePass&) = delete;

  // `placeholder` is drawn in place of a mesh that cannot be drawn.
  void Draw(const DrawQueue& queue, const Mesh& placeholder, DrawStats& stats);

  // True when the scene program was refused and the placeholder program draws instead.
  bool usingPlaceholderProgram() const { return placeholderProgram_; }
  // Builds the scene program from other sources (tests of a refused shader).
  void RebuildProgram(const char* vertexSource, const char* fragmentSource);

 private:
  struct Instance {
    float model[16];
    float tint[4];
    float uvRect[4];
  };

  Log& log_;
  GlTextureCache& textures_;
  GlMeshCache& meshes_;
  GlProgram program_;
  bool placeholderProgram_ = false;
  int uViewProjection_ = -1, uTexture_ = -1, uColor_ = -1, uTextureOffset_ = -1, uMode_ = -1,
      uLightDirection_ = -1, uLightColor_ = -1, uAmbient_ = -1;
  unsigned instanceBuffer_ = 0;
  std::size_t instanceCapacity_ = 0;
  std::vector<Instance> instances_;
};

}  // namespace engine
