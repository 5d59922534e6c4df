#pragma once

#include <cstddef>

namespace engine {

class Canvas;

// Where a graphic of a screen-space canvas sits in the drawing order; the UI draw list and the
// pointer hit test both sort by it, so what is drawn on top is what a press hits.
//
// Overlay canvases are drawn over camera canvases; then the higher sorting order (of the
// nearest canvas with overrideSorting, else of the root canvas) is drawn later; then the later
// graphic in hierarchy order (depth first, parents before children) is drawn over the earlier.
struct UiDrawOrderKey {
  int overlay = 0;  // 1 for an overlay root canvas, 0 for a camera one
  int sortingOrder = 0;
  std::size_t hierarchyIndex = 0;
};

// The key of a graphic whose enclosing canvas is `enclosing`, found at `hierarchyIndex` in a
// depth-first walk of the UI.
UiDrawOrderKey DrawOrderKey(const Canvas& enclosing, std::size_t hierarchyIndex);
// The canvas whose sortingOrder places graphics under `enclosing`.
const Canvas& SortingCanvas(const Canvas& enclosing);
// True when `a` is drawn before `b` (so `b` covers `a`).
bool DrawnBefore(const UiDrawOrderKey& a, const UiDrawOrderKey& b);

}  // namespace engine
