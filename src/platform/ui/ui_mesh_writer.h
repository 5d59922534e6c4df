#pragma once

#include <cstdint>

#include "platform/math/color.h"
#include "platform/math/rect.h"
#include "platform/math/vector2.h"
#include "platform/render/ui_draw_list.h"

namespace engine {

class RectTransform;

// Where the local points of one UI object land on screen: on a canvas that covers the screen an
// affine map (origin plus the images of the local x and y units), on a canvas seen through a
// camera a projection of every point through the object's RectTransform.
struct UiScreenMap {
  const RectTransform* projected = nullptr;  // set for camera canvases
  Vector2 origin;
  Vector2 unitX{1.0f, 0.0f};
  Vector2 unitY{0.0f, 1.0f};

  Vector2 Map(Vector2 local) const;
  // Screen pixels per local unit (along x), for rasterising text crisply.
  float PixelsPerUnit() const;
};

// Appends triangles in an object's local space to a draw list, mapped to the screen, with one
// colour. The caller opens the command they belong to.
class UiMeshWriter {
 public:
  UiMeshWriter(UiDrawList& list, const UiScreenMap& map, Color color)
      : list_(list), map_(map), color_(color) {}

  void SetColor(Color color) { color_ = color; }
  // Every vertex from now on samples this one point (a solid texel), whatever its own uv.
  void SetFixedUv(Vector2 uv) {
    fixedUv_ = uv;
    hasFixedUv_ = true;
  }
  // A rectangle with its texture area.
  void AddQuad(Rect local, Rect uv);
  void AddTriangle(Vector2 a, Vector2 uvA, Vector2 b, Vector2 uvB, Vector2 c, Vector2 uvC);
  std::uint32_t vertexCount() const { return static_cast<std::uint32_t>(list_.vertices.size()); }

 private:
  std::uint32_t AddVertex(Vector2 local, Vector2 uv);

  UiDrawList& list_;
  const UiScreenMap& map_;
  Color color_;
  Vector2 fixedUv_;
  bool hasFixedUv_ = false;
};

}  // namespace engine
