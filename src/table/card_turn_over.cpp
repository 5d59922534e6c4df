/*
 * Turns a two-faced card by rotating one face edge-on and then the other towards the viewer. Init
 * looks the faces up and sets their pose at once, while StartBack and StartFront run the same Flip
 * routine with the faces swapped, and busy_ keeps a second routine out during its first half.
 */
#include "table/card_turn_over.h"

#include "platform/core/engine.h"
#include "platform/core/transform.h"
#include "platform/tween/transform_tweens.h"
#include "platform/tween/tweener.h"

#define ENGINE_LOG_DOMAIN "table"

namespace {

const engine::Vector3 kEdgeOn{0.0f, 90.0f, 0.0f};
const engine::Vector3 kFacing{0.0f, 0.0f, 0.0f};

void Turn(engine::SceneObject* face, engine::Vector3 to, float duration) {
  if (face == nullptr) return;
  engine::TweenRotate(face->engine().Service<engine::Tweener>(), face->transform(), to, duration);
}

}  // namespace

void CardTurnOver::Start() {
  Init();
}

void CardTurnOver::Init() {
  engine::Transform* front = transform().Find("front");
  engine::Transform* back = transform().Find("back");
  mFront = front != nullptr ? &front->sceneObject() : nullptr;
  mBack = back != nullptr ? &back->sceneObject() : nullptr;
  if (front == nullptr || back == nullptr) {
    ENGINE_LOG_ERROR(engine().log(), "CardTurnOver on {}: no child \"{}\"", sceneObject().name(),
                     front == nullptr ? "front" : "back");
  }
  const bool backUp = mCardState == CardState::Back;
  if (front != nullptr) front->SetLocalEulerAngles(backUp ? kEdgeOn : kFacing);
  if (back != nullptr) back->SetLocalEulerAngles(backUp ? kFacing : kEdgeOn);
}

void CardTurnOver::StartBack() {
  if (busy_) return;
  StartRoutine(Flip(mFront, mBack));
}

void CardTurnOver::StartFront() {
  if (busy_) return;
  StartRoutine(Flip(mBack, mFront));
}

engine::Routine CardTurnOver::Flip(engine::ObjectRef<engine::SceneObject> hide,
                                   engine::ObjectRef<engine::SceneObject> show) {
  busy_ = true;
  // Copied once so both halves last equally long even if mTime changes during the wait.
  const float duration = mTime;
  Turn(hide.get(), kEdgeOn, duration);
  float left = duration;
  // Exactly 0 still waits: 0.5 s at 0.25 s per frame leaves 0.25, 0, then -0.25, so three frames
  // pass.
  while (left >= 0.0f) {
    left -= static_cast<float>(engine().time().deltaTime());
    co_await engine::NextFrame{};
  }
  // The reference is resolved only after the wait, so a face destroyed meanwhile is skipped by
  // Turn.
  Turn(show.get(), kFacing, duration);
  busy_ = false;
}
