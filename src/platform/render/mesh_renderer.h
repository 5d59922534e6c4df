#pragma once

#include "platform/render/renderer.h"

namespace engine {

// Draws the object's mesh with the renderer's material. The mesh itself comes with the drawing
// layer; everything a mesh renderer holds today is in Renderer.
class MeshRenderer : public Renderer {};

}  // namespace engine
