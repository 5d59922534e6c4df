/*
 * Runs an endless row by moving the cells themselves. Each Update stops early if the row fits the
 * window; otherwise it wraps at most one cell, advances a running snap by one step, lets the
 * auto-advance timer start another, and derives the index from the header's position. Drag
 * handlers move cells directly and leave the closing snap for Update to play out. Sibling order
 * must match order along the axis, because wrapping, gap checks and the nearest-cell scan rely on
 * it.
 */
#include "ui/auto_scroll_window.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/ui/image.h"
#include "platform/ui/mask.h"

#define ENGINE_LOG_DOMAIN "ui"

using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

void AutoScrollWindow::Awake() {
  window_ = sceneObject().GetComponent<RectTransform>();
  AddEssentialComponent();
}

void AutoScrollWindow::OnEnable() {
  // Every enable lays the cells out afresh in their current sibling order, which wraps may have
  // changed.
  resizeChildren();
}

void AutoScrollWindow::AddEssentialComponent() {
  engine::Mask* mask = sceneObject().GetComponent<engine::Mask>();
  if (mask == nullptr) mask = &sceneObject().AddComponent<engine::Mask>();
  mask->showMaskGraphic = false;
  if (sceneObject().GetComponent<engine::Image>() == nullptr) {
    sceneObject().AddComponent<engine::Image>();
  }
}

void AutoScrollWindow::SetOnIndexChangeFunction(engine::ScriptFunction fn) {
  indexChangeFunction_ = fn;
  if (fn) {
    OnIndexChange = [fn](int index) { fn.Call({engine::Value(index)}); };
  } else {
    OnIndexChange = nullptr;
  }
}

int AutoScrollWindow::CellCount() const {
  return transform().childCount();
}

float AutoScrollWindow::Step() const {
  return MoveAxis == Axis::Horizontal ? CellSize.x + Spacing.x : CellSize.y + Spacing.y;
}

Vector2 AutoScrollWindow::AxisVector(float length) const {
  return MoveAxis == Axis::Horizontal ? Vector2{length, 0.0f} : Vector2{0.0f, length};
}

float AutoScrollWindow::AlongAxis(Vector3 v) const {
  return MoveAxis == Axis::Horizontal ? v.x : v.y;
}

RectTransform* AutoScrollWindow::Cell(int index) const {
  engine::Transform* t = transform().GetChild(index);
  return t != nullptr ? t->sceneObject().GetComponent<RectTransform>() : nullptr;
}

void AutoScrollWindow::resizeChildren() {
  const float step = Step();
  for (int i = 0; i < CellCount(); ++i) {
    engine::Transform* t = transform().GetChild(i);
    const Vector2 at = AxisVector(step * static_cast<float>(i));
    t->SetLocalPosition({at.x, at.y, 0.0f});
    if (RectTransform* rect = t->sceneObject().GetComponent<RectTransform>()) {
      rect->sizeDelta = CellSize;
    }
  }
  StopSnap();
}

void AutoScrollWindow::AddChild(RectTransform* cell) {
  if (cell == nullptr) return;
  const int before = CellCount();
  // Read before reparenting, because afterwards the new cell could itself be the last child.
  engine::Transform* previousLast = before > 0 ? transform().GetChild(before - 1) : nullptr;
  engine::Transform& t = cell->transform();
  if (!t.SetParent(&transform(), false)) return;
  t.SetAsLastSibling();
  if (before == 0 || previousLast == nullptr || previousLast == &t) {
    t.SetLocalPosition(Vector3::zero());
    header_ = cell;
    return;
  }
  const Vector2 step = AxisVector(Step());
  t.SetLocalPosition(previousLast->localPosition() + Vector3{step.x, step.y, 0.0f});
}

bool AutoScrollWindow::ContentIsLongerThanRect() {
  const int count = CellCount();
  const float spacing = MoveAxis == Axis::Horizontal ? Spacing.x : Spacing.y;
  // No spacing follows the last cell: five cells of 100 with spacing 10 measure 110 * 5 - 10 =
  // 540. A window of exactly 540 holds them, since the test below is strict.
  const float total = Step() * static_cast<float>(count) - spacing;
  float extent = 0.0f;
  if (const RectTransform* w = window_.get()) {
    extent = MoveAxis == Axis::Horizontal ? w->rect().width : w->rect().height;
  }
  longerCache_ = total > extent;
  return longerCache_;
}

bool AutoScrollWindow::EnsureListCanAdjust() {
  if (dragging_) return false;
  return ContentIsLongerThanRect();
}

// Compares world corners, so cells and window are measured in one space. The gap before the first
// cell is tested first and wins if both ends show one; a missing window or cell counts as no gap.
int AutoScrollWindow::GetBoundaryState() const {
  const int count = CellCount();
  const RectTransform* w = window_.get();
  const RectTransform* first = count > 0 ? Cell(0) : nullptr;
  const RectTransform* last = count > 0 ? Cell(count - 1) : nullptr;
  if (w == nullptr || first == nullptr || last == nullptr) return 0;
  // Corners: bottom-left, top-left, top-right, bottom-right.
  const auto wc = w->GetWorldCorners();
  const auto fc = first->GetWorldCorners();
  const auto lc = last->GetWorldCorners();
  if (MoveAxis == Axis::Horizontal) {
    if (fc[0].x >= wc[0].x) return -1;
    if (lc[2].x < wc[2].x) return 1;
    return 0;
  }
  if (fc[0].y >= wc[0].y) return -1;
  if (lc[2].y < wc[2].y) return 1;
  return 0;
}

// Moves one cell per call and gives it the sibling place that matches its new position, which
// keeps the row sorted. With cells at -110, 0 and 110 and a step of 110, state 1 puts the first at
// 220.
void AutoScrollWindow::Wrap(int state) {
  const int count = CellCount();
  if (state == 0 || count == 0) return;
  const Vector2 step = AxisVector(Step());
  const Vector3 step3{step.x, step.y, 0.0f};
  engine::Transform* first = transform().GetChild(0);
  engine::Transform* last = transform().GetChild(count - 1);
  if (state == 1) {
    const Vector3 at = last->localPosition() + step3;
    first->SetAsLastSibling();
    first->SetLocalPosition(at);
  } else {
    const Vector3 at = first->localPosition() - step3;
    last->SetAsFirstSibling();
    last->SetLocalPosition(at);
  }
}

Vector2 AutoScrollWindow::CalcCorrectDeltaPos() const {
  Vector2 kept = Vector2::zero();
  float smallest = std::numeric_limits<float>::infinity();
  for (int i = 0; i < CellCount(); ++i) {
    const Vector3 p = transform().GetChild(i)->localPosition();
    const float value = std::fabs(p.x) + std::fabs(p.y);
    // Along a sorted row distances fall and then rise, so the first increase ends the search. Ties
    // go to the later cell: of -50 and 50, 50 is kept.
    if (value > smallest) break;
    smallest = value;
    kept = {p.x, p.y};
  }
  return kept;
}

void AutoScrollWindow::MoveCells(Vector2 delta) {
  for (int i = 0; i < CellCount(); ++i) {
    engine::Transform* t = transform().GetChild(i);
    t->SetLocalPosition(t->localPosition() + Vector3{delta.x, delta.y, 0.0f});
  }
}

void AutoScrollWindow::StartSnap(Vector2 offset) {
  normalizing_ = true;
  pendingOffset_ = offset;
  currentStep_ = 0;
}

void AutoScrollWindow::StopSnap() {
  normalizing_ = false;
  pendingOffset_ = Vector2::zero();
  currentStep_ = 0;
}

void AutoScrollWindow::MoveToIndex(int index) {
  if (normalizing_ || index == index_) return;
  // The nearest cell's own offset is added to the whole steps so that the move also ends aligned.
  // From index 2 to 3 with aligned cells and a step of 110, the offset is 110, which Update
  // subtracts from the positions.
  StartSnap(CalcCorrectDeltaPos() + AxisVector(Step() * static_cast<float>(index - index_)));
}

bool AutoScrollWindow::ToWindow(const engine::PointerEventData& data, Vector2& local) const {
  const RectTransform* w = window_.get();
  return w != nullptr && w->ScreenPointToLocalPoint(data.position, local);
}

void AutoScrollWindow::OnBeginDrag(engine::PointerEventData& data) {
  if (!Drag || !longerCache_ || data.button != 0 || !isActiveAndEnabled()) return;
  Vector2 local;
  if (!ToWindow(data, local)) return;
  dragging_ = true;
  previousPointer_ = local;
}

void AutoScrollWindow::OnDrag(engine::PointerEventData& data) {
  if (!Drag || !longerCache_ || data.button != 0 || !isActiveAndEnabled()) return;
  Vector2 local;
  if (!ToWindow(data, local)) return;
  StopSnap();
  const Vector2 moved = local - previousPointer_;
  MoveCells(MoveAxis == Axis::Horizontal ? Vector2{moved.x, 0.0f} : Vector2{0.0f, moved.y});
  previousPointer_ = local;
}

void AutoScrollWindow::OnEndDrag(engine::PointerEventData& /*data*/) {
  if (!Drag || !longerCache_) return;
  // Must be cleared for the snap to play, since Update holds snap steps back during a drag.
  dragging_ = false;
  StartSnap(CalcCorrectDeltaPos());
}

void AutoScrollWindow::Update() {
  if (!ContentIsLongerThanRect()) return;
  Wrap(GetBoundaryState());

  if (normalizing_ && EnsureListCanAdjust()) {
    // A count below one would never end a snap; it then takes one step.
    const int steps = TweenStepCount > 0 ? TweenStepCount : 1;
    // The end is noticed one frame after the last step: with 10 steps and an offset of 30, ten
    // frames move the cells by -3 each, and the eleventh only clears the snap.
    if (currentStep_ >= steps) {
      StopSnap();
      return;
    }
    ++currentStep_;
    MoveCells(pendingOffset_ * (-1.0f / static_cast<float>(steps)));
  }

  if (AutoLoop && !normalizing_ && EnsureListCanAdjust()) {
    // Time adds up only with no snap or drag in progress, so the wait between advances excludes
    // the snap itself.
    sinceAdvance_ += static_cast<float>(engine().time().deltaTime());
    if (sinceAdvance_ > LoopSpace) {
      sinceAdvance_ = 0.0f;
      // The target may lie past the last index or below zero; only its difference from index_
      // shapes the snap.
      MoveToIndex(index_ + LoopDir);
    }
  }

  TrackIndex();
}

void AutoScrollWindow::TrackIndex() {
  const RectTransform* header = header_.get();
  if (header == nullptr || header->transform().parent() != &transform()) return;
  // Dividing by slightly less than a step lets a header just short of its place still count as
  // there: with a step of 110, -109.5 / 109 truncates to -1, giving index 1.
  const float divisor = Step() - 1.0f;
  if (divisor == 0.0f || !std::isfinite(divisor)) return;
  const float p = AlongAxis(header->transform().localPosition());
  const float quotient = std::trunc(p / divisor);
  if (!std::isfinite(quotient) || std::fabs(quotient) > 1e9f) return;
  const int b = static_cast<int>(quotient);
  // A header past the origin on the positive side is counted back from the end: with 5 cells, b =
  // 3 gives index 2.
  index_ = b <= 0 ? std::abs(b) : CellCount() - b;
  if (index_ != previousIndex_) {
    if (OnIndexChange) {
      try {
        OnIndexChange(index_);
      } catch (const std::exception& e) {
        // After a throw the script callback still runs and the new index is still recorded, so
        // this change is not reported again next frame.
        ENGINE_LOG_EXCEPTION(engine().log(), "AutoScrollWindow on '{}': OnIndexChange failed: {}",
                             sceneObject().path(), e.what());
      }
    }
    if (OnIndexChangeLua) OnIndexChangeLua.Call({engine::Value(index_)});
  }
  previousIndex_ = index_;
}
