#pragma once

#include <cstddef>

namespace engine {

class Canvas;

// The one order in which UI graphics are drawn, shared by drawing (back to front) and pointer
// hit tests (front to back, the reverse).
//
// A graphic is placed by its sorting canvas: the nearest active and enabled canvas with
// overrideSorting among its enclosing canvas and that canvas's parents, else the root canvas.
// Graphics under overlay canvases come after (above) those under camera canvases; then the
// lower sorting order comes first; graphics with equal keys keep their hierarchy order (depth
// first, parents before children), so later siblings draw over earlier ones.
struct UiSortKey {
  int overlay = 0;  // 1 for ScreenSpaceOverlay root canvases, else 0
  int sortingOrder = 0;

  bool operator==(const UiSortKey&) const = default;
};

const Canvas& SortingCanvas(const Canvas& enclosing);
// The key of graphics whose nearest canvas is `enclosing`.
UiSortKey SortKeyOf(const Canvas& enclosing);

// Whether a graphic with key `a` at hierarchy position `aIndex` is drawn before (under) one
// with key `b` at `bIndex`.
inline bool DrawnBefore(UiSortKey a, std::size_t aIndex, UiSortKey b, std::size_t bIndex) {
  if (a.overlay != b.overlay) return a.overlay < b.overlay;
  if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
  return aIndex < bIndex;
}

}  // namespace engine
