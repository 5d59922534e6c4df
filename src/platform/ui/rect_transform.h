#pragma once

#include <array>

#include "platform/core/component.h"
#include "platform/math/rect.h"
#include "platform/math/vector2.h"
#include "platform/math/vector3.h"

namespace engine {

// The layout of a UI object: a rectangle placed relative to its parent's rectangle. It sits
// beside the object's Transform, which still holds the position, rotation and scale; this adds
// the size and the anchoring.
//
// Layout model, in the parent's local space (the parent rect is the parent object's
// RectTransform rect, or an empty rect at the origin when the parent has none or there is no
// parent):
// - the anchors pick a part of the parent rect: anchorMin and anchorMax are fractions of it
//   (0,0 its bottom-left, 1,1 its top-right). Equal anchors are a point; apart, they stretch.
// - size = (anchorMax - anchorMin) * parent size + sizeDelta, so sizeDelta is the size itself
//   for point anchors and the amount added to the stretched area otherwise.
// - the pivot is the object's own origin as a fraction of its rect; rect() is therefore
//   (-pivot * size, size) in the object's local space.
// - the anchor reference point is the point of the anchor area at the pivot fraction, and
//   anchoredPosition is the pivot's position relative to it.
//
// The Transform's local position is the one stored position: anchoredPosition is read from its
// x and y and written back to them (z is kept). Changing the anchors or the pivot through their
// setters keeps anchoredPosition, moving the transform, so the order in which a scene file sets
// these does not matter. A change of the parent's rect does not move the children: their local
// positions stay and their anchoredPositions change.
//
// Screen conversions go through the canvas the object is on (see Canvas): on a canvas that
// covers the screen, world units are screen pixels; on a canvas seen through a camera, screen
// points are cast as rays onto the rectangle's plane. Screen points are pixels from the
// bottom-left corner of the screen. Objects on no canvas are not on screen: the conversions
// return false.
class RectTransform : public Component {
 public:
  Vector2 sizeDelta;

  Vector2 anchorMin() const { return anchorMin_; }
  Vector2 anchorMax() const { return anchorMax_; }
  Vector2 pivot() const { return pivot_; }
  // These keep anchoredPosition. Components that are not finite are refused with a warning.
  void SetAnchorMin(Vector2 anchor);
  void SetAnchorMax(Vector2 anchor);
  void SetPivot(Vector2 pivot);

  Vector2 anchoredPosition() const;
  void SetAnchoredPosition(Vector2 position);

  // The rectangle in the object's local space.
  Rect rect() const;
  // The rect's corners in world space through the Transform: bottom-left, top-left, top-right,
  // bottom-right.
  std::array<Vector3, 4> GetWorldCorners() const;
  // The RectTransform of the parent object, if any.
  RectTransform* parentRectTransform() const;

  // Where a screen point falls on the rectangle's plane, in local coordinates. False (and
  // `local` untouched) when the object is on no canvas, when a world-space canvas has no camera,
  // or when the plane is edge-on to the view or behind the camera.
  bool ScreenPointToLocalPoint(Vector2 screen, Vector2& local) const;
  // Where a local point of the rectangle's plane shows on the screen. False (and `screen`
  // untouched) on no canvas or no camera; also false for a point behind the camera, with
  // `screen` set to its mirrored position.
  bool LocalPointToScreenPoint(Vector2 local, Vector2& screen) const;
  // Whether the screen point falls inside rect(), edges included.
  bool RectangleContainsScreenPoint(Vector2 screen) const;

 private:
  // The anchor reference point in the parent's local space.
  Vector2 AnchorReference() const;
  bool RefuseNonFinite(Vector2 v, const char* what) const;

  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
};

}  // namespace engine
