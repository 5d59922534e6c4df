/*
 * Turns quads and triangles in local space into screen-space vertices and indices appended to a
 * shared draw list. Every vertex goes through one helper, which applies the map, the current
 * colour and the fixed uv if set.
 */
#include "platform/ui/ui_mesh_writer.h"

#include <cmath>

#include "platform/ui/rect_transform.h"

namespace engine {

Vector2 UiScreenMap::Map(Vector2 local) const {
  if (projected != nullptr) {
    Vector2 screen;
    projected->LocalPointToScreenPoint(local, screen);
    return screen;
  }
  return {origin.x + unitX.x * local.x + unitY.x * local.y,
          origin.y + unitX.y * local.x + unitY.y * local.y};
}

float UiScreenMap::PixelsPerUnit() const {
  Vector2 x = unitX;
  if (projected != nullptr) {
    // Subtracting the mapped origin leaves only the image of the x unit, without the translation.
    const Vector2 o = Map({0.0f, 0.0f});
    const Vector2 one = Map({1.0f, 0.0f});
    x = {one.x - o.x, one.y - o.y};
  }
  const float length = std::sqrt(x.x * x.x + x.y * x.y);
  // A unit of (3, 4) gives 5; a collapsed or non-finite length falls back to 1.
  return length > 0.0f && std::isfinite(length) ? length : 1.0f;
}

std::uint32_t UiMeshWriter::AddVertex(Vector2 local, Vector2 uv) {
  const auto index = static_cast<std::uint32_t>(list_.vertices.size());
  list_.vertices.push_back({map_.Map(local), hasFixedUv_ ? fixedUv_ : uv, color_});
  return index;
}

void UiMeshWriter::AddQuad(Rect local, Rect uv) {
  if (local.width == 0.0f || local.height == 0.0f) return;
  const std::uint32_t i = AddVertex({local.xMin(), local.yMin()}, {uv.xMin(), uv.yMin()});
  AddVertex({local.xMin(), local.yMax()}, {uv.xMin(), uv.yMax()});
  AddVertex({local.xMax(), local.yMax()}, {uv.xMax(), uv.yMax()});
  AddVertex({local.xMax(), local.yMin()}, {uv.xMax(), uv.yMin()});
  // Indices count from the start of the whole list: with 8 vertices already there, the quad adds
  // 8, 9, 10 and 8, 10, 11.
  for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) list_.indices.push_back(i + k);
}

void UiMeshWriter::AddTriangle(Vector2 a, Vector2 uvA, Vector2 b, Vector2 uvB, Vector2 c,
                               Vector2 uvC) {
  const std::uint32_t i = AddVertex(a, uvA);
  AddVertex(b, uvB);
  AddVertex(c, uvC);
  for (std::uint32_t k : {0u, 1u, 2u}) list_.indices.push_back(i + k);
}

}  // namespace engine
