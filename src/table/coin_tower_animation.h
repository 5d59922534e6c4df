#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/object_ref.h"
#include "platform/math/vector3.h"

namespace engine {
class SceneObject;
}

// The coin tower: 16 layers (groups) of 7 coins, the first 112 children of the tower's object,
// that build themselves up with a particle effect and collapse when the tower is pushed into a
// wall.
//
// - Groups: group g holds children 7g to 7g + 6 in child order (fewer when the tower has fewer
//   children), built when the component starts and on GenerateCoinGroups. The coins are held
//   by instance id, so a coin destroyed since is noticed instead of used.
// - Requests: DoAni, DoGene and DoCollapse each run DoAnimation, GenerateCoinGroups and
//   DoTowerCollapse once, in that order, on the next frame, and are then cleared.
// - DoAnimation: the effect is switched on (active, its particle systems looping); 2 s later
//   every coin of group g is lifted by 3 + 0.1g, loses gravity, turns kinematic, has its mesh
//   collider disabled and slides back to where it was in 0.2 s after a delay of 0.1g s, being
//   activated when its slide starts (so group 15 is back 3.7 s after the call); 3.5 s after the
//   call the effect is switched off (not looping, inactive). Both delays are one-shot actions
//   of the shared timer service (Com::Zq::Utils::TimerTools), or run on a routine of the tower
//   while that service is not started. A coin that no longer exists is logged ("金币塔为空") and
//   skipped.
// - DoTowerCollapse: switches the effect off, calls the script function
//   "FeatureManager.CoinTowerCollapse" with the tower's object, destroys the tower's own
//   physics body and mesh collider and its child "Platform", makes every coin a top-level
//   object with its mesh collider on, gravity on and a dynamic body, and gives coin of group g
//   the velocity change CollapseBaseForce + g x CollapseForce twice (two passes over all the
//   groups).
// - Contact: an object tagged "CoinTowerWall" entering the tower's trigger collapses the tower
//   once (HasCollapsed); a direct call or DoCollapse is not blocked by it.
class CoinTowerAnimation : public engine::Component {
 public:
  static constexpr int kGroupCount = 16;
  static constexpr int kCoinsPerGroup = 7;
  static constexpr double kLiftDelay = 2.0;     // seconds from DoAnimation to the lift
  static constexpr double kEffectTime = 3.5;    // seconds from DoAnimation to the effect's end
  static constexpr float kLiftHeight = 3.0f;    // lift of group 0
  static constexpr float kLiftPerGroup = 0.1f;  // extra lift per group
  static constexpr float kSlideTime = 0.2f;     // duration of each coin's slide back
  static constexpr float kSlideDelayPerGroup = 0.1f;

  bool DoAni = false;
  bool DoGene = false;
  bool DoCollapse = false;
  // Instance ids of the coins, group by group.
  std::vector<std::vector<int>> CoinGroups;
  engine::ObjectRef<engine::SceneObject> Effect;  // held by instance id: none once destroyed
  engine::Vector3 CollapseBaseForce;
  engine::Vector3 CollapseForce;
  engine::Vector3 CollapsePosition;  // carried for the scripts
  bool HasCollapsed = false;

  // The coin object k of group g, or null (out of range or no longer there).
  engine::SceneObject* Coin(int g, int k) const;

  void GenerateCoinGroups();
  // Activates or deactivates the first 112 children (the coins).
  void DoVisiable(bool visible);
  void DoAnimation();
  void DoTowerCollapse();

  void Start() override;
  void Update() override;
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  void LiftCoins();
  void EffectOff();
  void SetEffectLooping(bool loop);
};
