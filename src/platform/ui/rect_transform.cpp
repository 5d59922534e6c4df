/*
 * Computes rectangles from anchors, pivot and sizeDelta, and converts between screen points and
 * the rectangle's plane. Nothing derived is cached: rect() and AnchorReference read the parent's
 * rect on each call, so a parent's resize shows at the next query. The two conversions both take
 * their camera from the root canvas, and RectangleContainsScreenPoint builds on the first of them.
 */
#include "platform/ui/rect_transform.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/render/camera.h"
#include "platform/ui/canvas.h"

#define ENGINE_LOG_DOMAIN "ui"

namespace engine {
namespace {

// Below this the view direction counts as parallel to the rectangle's plane.
constexpr float kParallel = 1e-6f;

}  // namespace

// Returns true when the value was refused, so callers leave before changing any state.
bool RectTransform::RefuseNonFinite(Vector2 v, const char* what) const {
  if (std::isfinite(v.x) && std::isfinite(v.y)) return false;
  ENGINE_LOG_WARNING(engine().log(), "RectTransform on '{}': {} ({}, {}) refused: not finite",
                     sceneObject().path(), what, v.x, v.y);
  return true;
}

void RectTransform::SetAnchorMin(Vector2 anchor) {
  if (RefuseNonFinite(anchor, "anchorMin")) return;
  // Must be read before the anchor changes, because anchoredPosition() is measured from a
  // reference point that depends on both anchors and the pivot. Writing it back afterwards moves
  // the transform instead.
  const Vector2 kept = anchoredPosition();
  anchorMin_ = anchor;
  SetAnchoredPosition(kept);
}

void RectTransform::SetAnchorMax(Vector2 anchor) {
  if (RefuseNonFinite(anchor, "anchorMax")) return;
  const Vector2 kept = anchoredPosition();
  anchorMax_ = anchor;
  SetAnchoredPosition(kept);
}

void RectTransform::SetPivot(Vector2 pivot) {
  if (RefuseNonFinite(pivot, "pivot")) return;
  const Vector2 kept = anchoredPosition();
  pivot_ = pivot;
  SetAnchoredPosition(kept);
}

RectTransform* RectTransform::parentRectTransform() const {
  Transform* parent = transform().parent();
  // Only the direct parent counts; a plain object in between ends the layout chain.
  return parent != nullptr ? parent->sceneObject().GetComponent<RectTransform>() : nullptr;
}

Vector2 RectTransform::AnchorReference() const {
  const RectTransform* parent = parentRectTransform();
  const Rect area = parent != nullptr ? parent->rect() : Rect{};
  // With a centred 200x100 parent rect at (-100, -50), anchors (0, 0) and (1, 0) and pivot (0.5,
  // 0.5), the fraction is (0.5, 0) and the reference point is (0, -50).
  const Vector2 fraction = anchorMin_ + Vector2::Scale(anchorMax_ - anchorMin_, pivot_);
  return area.position() + Vector2::Scale(fraction, area.size());
}

Vector2 RectTransform::anchoredPosition() const {
  const Vector3 p = transform().localPosition();
  return Vector2{p.x, p.y} - AnchorReference();
}

void RectTransform::SetAnchoredPosition(Vector2 position) {
  if (RefuseNonFinite(position, "anchoredPosition")) return;
  const Vector2 p = AnchorReference() + position;
  transform().SetLocalPosition({p.x, p.y, transform().localPosition().z});
}

Rect RectTransform::rect() const {
  const RectTransform* parent = parentRectTransform();
  // Recurses up the parents until one has no RectTransform, where the stretched part of the size
  // is zero.
  const Vector2 parentSize = parent != nullptr ? parent->rect().size() : Vector2::zero();
  // Anchors 0 and 1 across a parent 200 wide with sizeDelta -20 give a width of 180; pivot 0.5
  // then puts the left edge at -90.
  const Vector2 size = Vector2::Scale(anchorMax_ - anchorMin_, parentSize) + sizeDelta;
  const Vector2 origin = -Vector2::Scale(pivot_, size);
  return {origin.x, origin.y, size.x, size.y};
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
  const Rect r = rect();
  const Transform& t = transform();
  return {
      t.TransformPoint({r.xMin(), r.yMin(), 0.0f}), t.TransformPoint({r.xMin(), r.yMax(), 0.0f}),
      t.TransformPoint({r.xMax(), r.yMax(), 0.0f}), t.TransformPoint({r.xMax(), r.yMin(), 0.0f})};
}

bool RectTransform::ScreenPointToLocalPoint(Vector2 screen, Vector2& local) const {
  Canvas* canvas = Canvas::Enclosing(sceneObject());
  Camera* camera = nullptr;
  if (canvas == nullptr || !canvas->rootCanvas().ScreenCamera(camera)) return false;
  // On a screen-covering canvas the "view" is the line through the screen point along +z,
  // which may meet the plane on either side.
  Vector3 origin{screen.x, screen.y, 0.0f};
  Vector3 direction = Vector3::forward();
  if (camera != nullptr) {
    const Ray ray = camera->ScreenPointToRay(screen);
    origin = ray.origin;
    direction = ray.direction;
  }
  const Vector3 normal = transform().forward();
  const float facing = Vector3::Dot(direction, normal);
  // Tested before the division below, which would blow up for a plane seen edge-on.
  if (std::fabs(facing) < kParallel) return false;
  // The transform's position lies on the plane, so this is the distance along the view line to the
  // plane: from z 0 towards +z, an unrotated plane at z 10 gives 10.
  const float distance = Vector3::Dot(transform().position() - origin, normal) / facing;
  // A negative distance is behind the camera; without a camera it is accepted, since depth has no
  // meaning there.
  if (camera != nullptr && distance < 0.0f) return false;
  // Going back through the transform undoes its position, rotation and scale, so the result
  // compares directly with rect().
  const Vector3 hit = transform().InverseTransformPoint(origin + direction * distance);
  local = {hit.x, hit.y};
  return true;
}

bool RectTransform::LocalPointToScreenPoint(Vector2 local, Vector2& screen) const {
  Canvas* canvas = Canvas::Enclosing(sceneObject());
  Camera* camera = nullptr;
  if (canvas == nullptr || !canvas->rootCanvas().ScreenCamera(camera)) return false;
  const Vector3 world = transform().TransformPoint({local.x, local.y, 0.0f});
  if (camera == nullptr) {
    screen = {world.x, world.y};
    return true;
  }
  const Vector3 projected = camera->WorldToScreenPoint(world);
  screen = {projected.x, projected.y};
  // The sign of the projected depth tells front from behind, and `screen` has already been written
  // by then.
  return projected.z > 0.0f;
}

bool RectTransform::RectangleContainsScreenPoint(Vector2 screen) const {
  Vector2 local;
  if (!ScreenPointToLocalPoint(screen, local)) return false;
  const Rect r = rect();
  return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

}  // namespace engine
