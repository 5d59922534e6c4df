/*
 * While switched on, redraws the slot's speed whenever an end marker is past its limit, then moves
 * the slot; between the limits the last drawn speed carries on.
 */
#include "table/shoujicao_move.h"

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "script/util.h"

void shoujicaoMove::Update() {
  if (!state) return;
  engine::SceneObject* left = LeftGo.get();
  engine::SceneObject* right = RightGO.get();
  if (left != nullptr && left->transform().position().x > kLeftLimit) {
    speed = Util::Random(engine(), kMinSpeed, kMaxSpeed);
  } else if (right != nullptr && right->transform().position().x < kRightLimit) {
    speed = Util::Random(engine(), -kMaxSpeed, -kMinSpeed);
  }
  // A move along the slot's own x axis, in scene units.
  const float step = speed * static_cast<float>(engine().time().deltaTime());
  engine::Transform& t = transform();
  // The rotation turns the local step into a world offset: speed 1.5 over 0.02 s moves the slot
  // 0.03 units.
  t.SetPosition(t.position() + t.rotation() * engine::Vector3(step, 0.0f, 0.0f));
}
