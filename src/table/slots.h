#pragma once

#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/tween/ease.h"
#include "platform/tween/tween_handle.h"

namespace engine {
class Material;
}

// The three-reel slot display above the table (the catch zone hands it to the scripts).
//
// Each reel is a material whose main texture's vertical offset selects the symbol shown, one
// whole offset unit being one full turn of the reel. `Materials` come from the scene; when the
// list is empty as the display awakes, the own materials of the first three renderers among its
// children (in child order, depth first) are taken.
//
// - Roll(y1, y2, y3): the running reel tweens are stopped and dropped; reel i (0, 1, 2) is set to
//   offset (0, y), turns b whole times (b drawn from 4 to 10) in BaseTime + IntervalTime x i
//   seconds, linear, and is set back to (0, y) when it arrives: the reels stop left to right on
//   the symbols at y1, y2, y3.
// - StartRoll(): the idle animation. BaseTime becomes a whole number drawn from 1 to 4,
//   IntervalTime a number drawn from 0.1 to 1.0; a symbol s from 1 to 15 gives
//   y = 1 - (s + 1) / 16; Roll(y, y, y); StartRoll runs again after BaseTime + 3 x IntervalTime
//   + k seconds (k drawn from 2 to 4) as a one-shot action of the timer service, whose handle
//   is kept in ActionIndex.
// - StopRoll(): the reel tweens are dropped (the reels stay where they are) and the scheduled
//   re-spin, if any, is removed.
// - KillTweeners(): the reel tweens are stopped and the list emptied.
// Draws come from the engine's random source (UtilRandom). Enabling the display logs
// "开始Roll", disabling it "停止Roll"; destroying it removes its scheduled re-spin.
class Slots : public engine::Component {
 public:
  static constexpr int kReels = 3;

  engine::Ease Ease = engine::Ease::Linear;  // carried for scripts; the reels spin linearly
  std::vector<std::shared_ptr<engine::Material>> Materials;
  float BaseTime = 1.0f;
  float IntervalTime = 0.5f;
  int ActionIndex = 0;
  std::vector<engine::TweenHandle> RollTweener;

  void Roll(float y1, float y2, float y3);
  void StartRoll();
  void StopRoll();
  void KillTweeners();

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void RemoveScheduledRoll();
};
