#pragma once

#include <cstddef>

namespace engine {

class Canvas;

// The one order in which UI graphics of screen-space canvases are drawn: the UI draw list sorts
// by it back to front, and the pointer hit test front to back (the reverse), so what is drawn on
// top is what a press hits.
//
// A graphic is placed by its sorting canvas: the nearest active and enabled canvas with
// overrideSorting among its enclosing canvas and that canvas's parents, else the root canvas.
// Graphics under overlay canvases come after (above) those under camera canvases; then the
// lower sorting order comes first; graphics with equal keys otherwise keep their hierarchy order
// (depth first, parents before children), so later siblings draw over earlier ones.
struct UiDrawOrderKey {
  int overlay = 0;  // 1 for an overlay (ScreenSpaceOverlay) root canvas, 0 for a camera one
  int sortingOrder = 0;
  std::size_t hierarchyIndex = 0;
};

// The canvas whose sortingOrder places graphics under `enclosing`.
const Canvas& SortingCanvas(const Canvas& enclosing);
// The key of a graphic whose enclosing canvas is `enclosing`, found at `hierarchyIndex` in a
// depth-first walk of the UI.
UiDrawOrderKey DrawOrderKey(const Canvas& enclosing, std::size_t hierarchyIndex);

// True when `a` is drawn before (under) `b`, so `b` covers `a`.
inline bool DrawnBefore(const UiDrawOrderKey& a, const UiDrawOrderKey& b) {
  if (a.overlay != b.overlay) return a.overlay < b.overlay;
  if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
  return a.hierarchyIndex < b.hierarchyIndex;
}

}  // namespace engine
