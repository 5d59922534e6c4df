#pragma once

#include <memory>

#include "platform/render/mesh.h"
#include "platform/render/renderer.h"

namespace engine {

// Draws `mesh` at the object's transform with the renderer's material. A renderer with no mesh
// draws nothing. Renderers with the same mesh and material are drawn together in one instanced
// draw.
class MeshRenderer : public Renderer {
 public:
  std::shared_ptr<Mesh> mesh;
};

}  // namespace engine
