#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/asset.h"
#include "platform/math/color.h"
#include "platform/math/vector2.h"
#include "platform/math/vector3.h"

namespace engine {

struct MeshVertex {
  Vector3 position;
  Vector3 normal;
  Vector2 uv;  // (0, 0) at the texture's bottom-left
};

// Triangles in the object's own space, drawn by a MeshRenderer: the built-in primitives
// (BuiltInMeshes) or a mesh from an asset bundle (DecodeMesh).
class Mesh : public Asset {
 public:
  static constexpr std::string_view kKind = "Mesh";
  std::string_view kind() const override { return kKind; }

  std::vector<MeshVertex> vertices;
  // Three per triangle, into `vertices`.
  std::vector<std::uint32_t> indices;
  // A tint per vertex (world-space canvases); empty, or of another size, is white.
  std::vector<Color> colors;
  // Bumped by whoever edits the vertices or indices after the mesh was first drawn.
  std::uint64_t revision = 0;
  // Stands for a mesh that did not decode: drawn as a placeholder box, without another log
  // line (the loader said why).
  bool failed = false;

  // The box around every vertex (centre and half size); zero for an empty mesh.
  Vector3 boundsCenter() const { return boundsCenter_; }
  Vector3 boundsExtents() const { return boundsExtents_; }
  // Computes the bounds from the vertices; call after filling them.
  void RecalculateBounds();

 private:
  Vector3 boundsCenter_;
  Vector3 boundsExtents_;
};

}  // namespace engine
