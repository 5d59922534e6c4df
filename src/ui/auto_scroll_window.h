#pragma once

#include <functional>

#include "platform/core/component.h"
#include "platform/core/object_ref.h"
#include "platform/math/vector2.h"
#include "platform/script/script_function.h"
#include "platform/ui/pointer_handlers.h"
#include "platform/ui/rect_transform.h"
#include "ui/axis.h"

// A looping carousel: the window's direct children are its cells, laid out one step apart
// along MoveAxis (step = cell size + spacing on that axis) from the window's origin. The player
// drags them along the axis; cells that leave one end come back at the other, so the row never
// ends; on release the cell nearest the window's origin snaps to it in TweenStepCount equal
// frame steps; with AutoLoop it advances LoopDir cells every LoopSpace seconds. CurrentIndex
// follows the first cell added (the header) and is reported to OnIndexChange, then to
// OnIndexChangeLua, whenever it changes.
//
// All of this happens only while the cells are longer than the window along the axis; cells
// that fit never wrap, snap, advance or report. Positions are the cells' local positions in the
// window. A drag cancels a snap; MoveToIndex is refused while one runs. Drags are taken from the
// left button or a finger, while Drag is set, and only when the pointer converts into the
// window's space.
class AutoScrollWindow : public engine::Component,
                         public engine::BeginDragHandler,
                         public engine::DragHandler,
                         public engine::EndDragHandler {
 public:
  engine::Vector2 CellSize;
  engine::Vector2 Spacing;
  Axis MoveAxis = Axis::Vertical;
  int TweenStepCount = 10;
  bool AutoLoop = false;
  float LoopSpace = 1.0f;
  int LoopDir = 1;
  bool Drag = true;
  std::function<void(int)> OnIndexChange;
  engine::ScriptFunction OnIndexChangeLua;

  // OnIndexChange set from a script: the function is kept so scripts can read it back.
  void SetOnIndexChangeFunction(engine::ScriptFunction fn);
  const engine::ScriptFunction& onIndexChangeFunction() const { return indexChangeFunction_; }

  int CurrentIndex() const { return index_; }
  int CellCount() const;

  // A mask that does not draw its own graphic, and an image, on the window, each added when
  // missing.
  void AddEssentialComponent();
  // Cell i to step x i along the axis (0 across it), sized CellSize; any snap stops.
  void resizeChildren();
  // Makes `cell` the last cell (keeping its local values), one step after the previous last
  // cell, or at zero as the header when it is the first. Null is ignored.
  void AddChild(engine::RectTransform* cell);
  void MoveToIndex(int index);
  // False while dragging, else ContentIsLongerThanRect().
  bool EnsureListCanAdjust();
  // Whether the cells are longer than the window along the axis (also cached for the drags).
  bool ContentIsLongerThanRect();
  // -1: a gap before the first cell, so the last one must come round; 1: a gap after the last
  // cell, so the first one must; 0: neither.
  int GetBoundaryState() const;
  // The local position of the cell nearest the window's origin (by |x| + |y|), scanning the
  // cells in order and stopping once they get farther; zero without cells.
  engine::Vector2 CalcCorrectDeltaPos() const;

  void OnBeginDrag(engine::PointerEventData& data) override;
  void OnDrag(engine::PointerEventData& data) override;
  void OnEndDrag(engine::PointerEventData& data) override;

  void Awake() override;
  void OnEnable() override;
  void Update() override;

  bool dragging() const { return dragging_; }
  bool normalizing() const { return normalizing_; }

 private:
  float Step() const;
  engine::Vector2 AxisVector(float length) const;
  float AlongAxis(engine::Vector3 v) const;
  engine::RectTransform* Cell(int index) const;
  void MoveCells(engine::Vector2 delta);
  void Wrap(int state);
  void StartSnap(engine::Vector2 offset);
  void StopSnap();
  bool ToWindow(const engine::PointerEventData& data, engine::Vector2& local) const;
  void TrackIndex();

  engine::ObjectRef<engine::RectTransform> window_;
  engine::ObjectRef<engine::RectTransform> header_;
  bool dragging_ = false;
  bool normalizing_ = false;
  engine::Vector2 pendingOffset_;
  int currentStep_ = 0;
  engine::Vector2 previousPointer_;
  int index_ = 0;
  int previousIndex_ = 0;
  bool longerCache_ = true;  // the last ContentIsLongerThanRect result, for the drags
  float sinceAdvance_ = 0.0f;
  engine::ScriptFunction indexChangeFunction_;
};
