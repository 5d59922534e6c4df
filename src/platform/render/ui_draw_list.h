#pragma once

#include <cstdint>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/vector2.h"

namespace engine {

class Texture;

// What the UI canvases put on screen in one frame, in drawing order: 2D triangles in screen
// pixels (origin at the bottom-left, as Input and RectTransform use) with a texture and a tint
// each, plus the stencil steps of masks. The UI layer (platform/ui) fills it from the canvases;
// the drawing layer draws it over the 3D view as it stands, command by command. Nothing in it
// depends on a graphics API, so layout and batching are testable without a GL context.
struct UiVertex {
  Vector2 position;  // screen pixels
  Vector2 uv;        // texture coordinates, (0, 0) at the texture's bottom-left
  Color color;       // tint, alpha included (canvas group alpha already applied)
};

struct UiDrawCommand {
  enum class Kind : std::uint8_t {
    // Triangles drawn where the stencil equals `stencilRef`.
    Draw,
    // Triangles that draw nothing visible: where they cover and the stencil equals
    // `stencilRef`, the stencil becomes `stencilRef + 1` (a mask opens one level deeper).
    PushMask,
    // Triangles that undo the PushMask with the same geometry: where the stencil equals
    // `stencilRef`, it becomes `stencilRef - 1`.
    PopMask,
  };
  Kind kind = Kind::Draw;
  // The texture to sample; null draws the tint alone (a white texture). The drawing layer
  // uploads a texture the first time it sees it and again whenever its `revision` changed.
  const Texture* texture = nullptr;
  // The texture holds coverage in its alpha only (the glyph atlas): the tint's RGB is used as
  // is and the texture's alpha multiplies the tint's alpha.
  bool alphaOnly = false;
  int stencilRef = 0;
  std::uint32_t firstIndex = 0;  // into UiDrawList::indices
  std::uint32_t indexCount = 0;  // a multiple of 3
};

struct UiDrawList {
  std::vector<UiVertex> vertices;
  std::vector<std::uint32_t> indices;
  std::vector<UiDrawCommand> commands;

  // Keeps the capacity, so a warm list makes no allocation per frame.
  void Clear() {
    vertices.clear();
    indices.clear();
    commands.clear();
  }
};

}  // namespace engine
