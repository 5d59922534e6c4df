#pragma once

#include "platform/math/rect.h"

namespace engine {

class Image;
class UiMeshWriter;

// The triangles of an Image in its rect (local space), by its type:
// - Simple: the rect, showing the whole sprite.
// - Sliced: nine parts; the corners keep the border size, the edges stretch along one axis and
//   the middle along both. Borders that together exceed the rect shrink in proportion.
// - Tiled: the sprite repeated at its size in pixels (one pixel a unit) from the bottom-left
//   corner, the last row and column cut; at most kMaxTiles tiles, beyond which the tiles grow.
//   Without a sprite of known size it draws as Simple.
// - Filled: the fillAmount part, horizontally or vertically from fillOrigin, or a circular
//   sector from the top centre (Radial360). Nothing is drawn at fillAmount 0.
// Texture coordinates come from the sprite's rect in its texture (the whole texture without a
// sprite).
void WriteImageGeometry(const Image& image, Rect rect, UiMeshWriter& writer);

inline constexpr int kMaxTiles = 4096;

}  // namespace engine
