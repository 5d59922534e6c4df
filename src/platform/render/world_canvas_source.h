#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/vector2.h"
#include "platform/math/vector3.h"

namespace engine {

class Texture;

// What the world-space canvases put in the 3D view in one frame: triangles in world space, in
// each canvas's drawing order, cut into parts of one texture each. The drawing draws them
// through the cameras with the transparent items (depth-tested, blended, unlit), ordered among
// them by the canvas's sorting order and then by distance; a canvas's parts keep their order.
struct WorldCanvasVertex {
  Vector3 position;  // world units
  Vector2 uv;        // (0, 0) at the texture's bottom-left
  Color color;       // tint, alpha included
};

struct WorldCanvasPart {
  const Texture* texture = nullptr;  // null: the tint alone
  bool alphaOnly = false;            // the texture's alpha is coverage (the glyph atlas)
  std::uint32_t firstIndex = 0;      // into WorldCanvasDrawList::indices
  std::uint32_t indexCount = 0;
};

struct WorldCanvas {
  int layer = 0;  // the canvas object's layer, for the cameras' culling masks
  int sortingOrder = 0;
  Vector3 centre;  // world bounds of all its parts: centre and radius
  float radius = 0.0f;
  std::uint32_t firstPart = 0;  // into WorldCanvasDrawList::parts
  std::uint32_t partCount = 0;
};

struct WorldCanvasDrawList {
  std::vector<WorldCanvasVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<WorldCanvasPart> parts;
  std::vector<WorldCanvas> canvases;

  // Keeps the capacity, so a warm list makes no allocation per frame.
  void Clear() {
    vertices.clear();
    indices.clear();
    parts.clear();
    canvases.clear();
  }
};

// The seam through which the UI layer puts world-space canvases in the 3D view: an engine
// service whose `fill` the drawing calls once a frame, before sorting, with an emptied list.
// No service, or no `fill`, draws no world-space canvas.
struct WorldCanvasSource {
  std::function<void(WorldCanvasDrawList&)> fill;
};

}  // namespace engine
