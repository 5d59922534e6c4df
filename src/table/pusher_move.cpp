/*
 * Drives a bar back and forth between a fixed back limit and a marker object, and reports points
 * of the stroke to the scripts. Start finds the marker and the physics body and derives the
 * limits. Update then reads the bar's local z, settles the direction and asks the body for one
 * step. The static setters only store class-wide state, which the next Update with pusherMoving
 * set acts on.
 */
#include "table/pusher_move.h"

#define ENGINE_LOG_DOMAIN "table"

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/physics/physics_body.h"
#include "script/util.h"

namespace {

// The share of the way from the back limit to the marker at which the speed may change.
constexpr float kChangeSpeedShare = 0.9f;
// RandomSpeed asks the scripts for a new speed on draws up to this value, out of 0..99.
constexpr int kRandomSpeedThreshold = 20;

void CallCoinGame(engine::Engine& engine, std::string_view function) {
  Util::CallMethod(engine, "CoinGame", function, {});
}

void CallFeatureManager(engine::Engine& engine, std::string_view function) {
  Util::CallMethod(engine, "FeatureManager", function, {});
}

}  // namespace

engine::SceneObject* PusherMove::pusherDestination(engine::Engine& engine) {
  if (pusherDestinationId == 0) return nullptr;
  engine::SceneObject* marker = engine.ObjectById(pusherDestinationId);
  // An object that is found but already marked destroyed counts as no marker, so callers need only
  // a null test.
  return marker != nullptr && !marker->destroyed() ? marker : nullptr;
}

void PusherMove::InitData(float speed) {
  moveSpeed = speed;
}

void PusherMove::SetSpeed(float speed) {
  moveSpeed = speed;
}

void PusherMove::SetIsMove(engine::Engine& engine, bool moving) {
  ENGINE_LOG_INFO(engine.log(), "_pusherMoving=={}", moving ? "True" : "False");
  // Clearing the flag leaves direction, extension and effect flags as they are, so the stroke
  // resumes where it stopped.
  pusherMoving = moving;
}

void PusherMove::SetPusherExtention(float extention) {
  pusherExtention = extention;
  isPusherParExtenting = true;
  // The exact float comparison works because moveDir is only ever assigned 1 or -1 here. The
  // direction is noted now because Update will have turned the bar by the time it ends the effect.
  if (moveDir == 1.0f) {
    isStart = true;
  } else if (moveDir == -1.0f) {
    isStart = false;
  }
}

void PusherMove::PushExtend(engine::Engine& engine, float length) {
  engine::SceneObject* marker = pusherDestination(engine);
  if (marker == nullptr) return;
  engine::Vector3 p = marker->transform().localPosition();
  // Repeated calls add up until PushReset: from x = 1, two calls with length 2 leave the marker at
  // x = -3.
  p.x -= length;
  marker->transform().SetLocalPosition(p);
}

void PusherMove::PushReset(engine::Engine& engine) {
  if (engine::SceneObject* marker = pusherDestination(engine)) {
    marker->transform().SetLocalPosition(originalDestination);
  }
}

void PusherMove::RandomSpeed(engine::Engine& engine) {
  if (Util::Random(engine, 0, 100) <= kRandomSpeedThreshold) {
    CallCoinGame(engine, "RandomPusherMoveSpeed");
  }
}

// These values repeat the initialisers in the class, so a new class-wide field needs a line here
// as well.
void PusherMove::ResetClassState() {
  moveDir = -1.0f;
  originalDestination = {};
  pusherDestinationId = 0;
  pusherMoving = false;
  pusherExtention = 0.0f;
  moveSpeed = 1.0f;
  RandomSpeedRate = 20;
  changeSpeedPoint = 0.0f;
  hasChangeSpeed = false;
  isPusherParExtenting = false;
  isStart = false;
  NextStart = false;
}

void PusherMove::Start() {
  engine::Transform* parent = transform().parent();
  engine::Transform* marker = parent != nullptr ? parent->Find("PusherDestination") : nullptr;
  // Storing 0 when there is no marker also drops the id left by an earlier table scene, which
  // makes Update return early.
  pusherDestinationId = marker != nullptr ? marker->sceneObject().instanceId() : 0;
  if (marker == nullptr) {
    ENGINE_LOG_ERROR(engine().log(), "PusherMove: no sibling named PusherDestination on {}",
                     sceneObject().path());
  }

  const engine::Vector3 local = transform().localPosition();
  originalPos = {local.x, local.y, kBackLimit};
  pusherRigidbody = sceneObject().GetComponent<engine::PhysicsBody>();
  if (pusherRigidbody == nullptr) {
    ENGINE_LOG_ERROR(engine().log(), "PusherMove: no physics body on {}", sceneObject().path());
  }
  if (marker != nullptr) originalDestination = marker->localPosition();
  // With the marker at z -5.27 the way is 10 units long, so the point is -15.27 + 10 x 0.9 =
  // -6.27.
  changeSpeedPoint = originalPos.z + (originalDestination.z - originalPos.z) * kChangeSpeedShare;
}

void PusherMove::SwitchEffectOff() {
  CallFeatureManager(engine(), "SetPusherParEffVisable");
}

void PusherMove::Update() {
  if (!pusherMoving) return;
  engine::SceneObject* marker = pusherDestination(engine());
  if (marker == nullptr || pusherRigidbody == nullptr) return;

  const float z = transform().localPosition().z;
  const float frontLimit = marker->transform().localPosition().z + pusherExtention;

  if (!hasChangeSpeed && z >= changeSpeedPoint && pusherExtention == 0.0f && moveDir == 1.0f) {
    hasChangeSpeed = true;
    CallCoinGame(engine(), "ChangePusherMoveSpeed");
  }

  if (z >= frontLimit) {
    // After an extended stroke the bar stays past the limit for a while: with the marker at -10
    // and an extension of 2 it turns at -8, and the limit then falls back to -10. Testing the
    // direction keeps the reset call to one per stroke.
    if (moveDir == 1.0f) {
      hasChangeSpeed = false;
      CallCoinGame(engine(), "ResetPusherMoveSpeed");
    }
    pusherExtention = 0.0f;
    moveDir = -1.0f;
  } else if (z <= originalPos.z) {
    moveDir = 1.0f;
  }

  // An extension set on the way back is still nonzero here, so its effect lasts through the next
  // forward stroke, until the front limit clears it.
  if (moveDir == -1.0f && z <= originalDestination.z && pusherExtention == 0.0f) {
    if (isStart) {
      isStart = false;
      isPusherParExtenting = false;
      SwitchEffectOff();
    }
    // This test stands before the block that sets NextStart; the other way round, the effect would
    // end in the same frame instead of one frame later.
    if (NextStart) {
      NextStart = false;
      isPusherParExtenting = false;
      SwitchEffectOff();
    }
    if (isPusherParExtenting && !isStart) {
      isPusherParExtenting = false;
      NextStart = true;
    }
  }

  // A script called above may have destroyed the bar (the body then leaves with it).
  if (destroyed()) return;
  const float step = moveDir * static_cast<float>(engine().time().deltaTime()) * moveSpeed;
  pusherRigidbody->MovePosition(
      {originalPos.x, originalPos.y, pusherRigidbody->position().z + step});
}
