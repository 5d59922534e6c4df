#pragma once

#include "platform/core/component.h"
#include "platform/core/object_ref.h"
#include "platform/core/routine.h"

enum class CardState { Front = 0, Back = 1 };

// A two-sided card: the children "front" and "back" are its faces, and a face turned edge-on
// (local rotation (0, 90, 0)) is hidden.
//
// - Init() (also when the card starts) finds the faces and shows the side of mCardState: for
//   Back the front face is turned to (0, 90, 0) and the back face to (0, 0, 0); for Front the
//   other way round.
// - StartBack(): the front face turns edge-on in mTime seconds; once mTime has passed (counted
//   down by the frame time until below 0) the back face turns to face the viewer in mTime. The
//   card is busy during the first half only: a flip asked for then is ignored. StartFront() is
//   the mirror image.
// - Flips do not change mCardState; only Init reads it.
// A face that is missing is logged when the card starts and skipped by the flips.
class CardTurnOver : public engine::Component {
 public:
  engine::ObjectRef<engine::SceneObject> mFront;
  engine::ObjectRef<engine::SceneObject> mBack;
  CardState mCardState = CardState::Back;
  float mTime = 0.3f;

  void Init();
  void StartBack();
  void StartFront();
  bool busy() const { return busy_; }

  void Start() override;

 private:
  engine::Routine Flip(engine::ObjectRef<engine::SceneObject> hide,
                       engine::ObjectRef<engine::SceneObject> show);

  bool busy_ = false;
};
