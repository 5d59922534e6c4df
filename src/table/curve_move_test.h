#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/object_ref.h"
#include "platform/core/routine.h"
#include "platform/tween/tween_handle.h"

// A burst of coins flying along curves from this object to `target` (a reward fly-in).
//
// flyCoin():
//   1. a running flight stops; every running coin tween is killed and the list emptied;
//   2. every coin made earlier is deactivated, with its child "ef_coin_single" on and its child
//      "ef_coin_reward" off;
//   3. the flight starts: for i = 0 to waveCnt - 1, coin i (made now when there are not that
//      many yet: a copy of coinTemplate under this object, keeping its local values, activated)
//      is put at this object's origin and activated; a frame later it flies along a
//      Catmull-Rom curve (10 samples per segment, world space) through the midpoint of this
//      object and the target raised by (r / 100, 1, 0), r drawn from -100 to 99, to the
//      target, in `time` seconds, and on arrival turns "ef_coin_single" off and
//      "ef_coin_reward" on; `interval` seconds later the next coin goes.
// Coins are reused by later flights; a coin destroyed since is made again. Without a target or
// a template the flight is logged and does not start.
class CurveMoveTest : public engine::Component {
 public:
  static constexpr std::size_t kInitialCapacity = 16;

  float time = 1.0f;
  int waveCnt = 10;
  float interval = 0.1f;
  engine::ObjectRef<engine::SceneObject> target;
  engine::ObjectRef<engine::SceneObject> coinTemplate;

  CurveMoveTest();

  void flyCoin();
  bool flying() const { return static_cast<bool>(routine_); }
  // The coins made so far (none for one that is gone).
  std::vector<engine::SceneObject*> coins() const;
  const std::vector<engine::TweenHandle>& tweens() const { return tweens_; }

 private:
  engine::Routine Fly();

  std::vector<engine::TweenHandle> tweens_;
  std::vector<engine::ObjectRef<engine::SceneObject>> coins_;
  engine::RoutineHandle routine_;
};
