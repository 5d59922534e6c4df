#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/object_ref.h"
#include "platform/math/vector2.h"
#include "platform/tween/ease.h"
#include "platform/tween/tween_handle.h"

namespace engine {
class Material;
}

namespace Com::Zq::Pushfield {

// One digit reel: a sprite whose material's main texture holds the digits 0 to 9 stacked
// vertically. The vertical texture offset selects the digit: y = digit / -10 + 0.9 (digit 0 at
// 0.9, digit 9 at 0.0); the texture repeats, so y + 1 shows the same digit as y.
//
// The material is `material` when set, else the own copy of the Renderer on the same object,
// taken when the reel awakes. `result`, `time` and `ease` are the reel's target offset,
// duration and easing, data the scripts read and set.
class DigitReel : public engine::Component {
 public:
  std::shared_ptr<engine::Material> material;
  engine::Vector2 result;
  float time = 0.0f;
  engine::Ease ease = engine::Ease::Linear;

  // The texture offset of the reel's material; zero without a material.
  engine::Vector2 offset() const;
  void SetOffset(engine::Vector2 offset);

  // The reel's running spin, if any.
  engine::TweenHandle tween;

  void Awake() override;
};

// Drives a row of digit reels (`move`, index 0 the ones digit, 1 the tens and so on). `round`,
// `result` and `time` are data for the scripts.
//
// - SetResult(i, res, time, r, callback): reel i first has its offset brought into one cycle
//   (y modulo 1, sign of y; x = 0), then tweens to (0, res / -10 + 0.9 + r) over `time` seconds
//   with `Ease`, so it turns r extra times. At the end, with no callback the offset is folded
//   back into one cycle (target minus its whole part); with a callback the callback runs
//   instead and the offset stays at the target, which shows the same digit.
// - StopAt(i, res): reel i shows trunc(res) at once.
// - SetToResult(res, callback): reel p shows (res / 10^p) % 10 at once, for every reel; then
//   the callback runs.
// - SetMt(i): nothing.
// A new spin or stop of a reel ends that reel's running spin first, without its completion. A
// reel index out of range, or a reel that is gone, is logged and changes nothing.
class NumManager : public engine::Component {
 public:
  using Callback = std::function<void()>;

  int round = 0;
  std::vector<engine::ObjectRef<DigitReel>> move;
  std::vector<int> result;
  std::vector<float> time;
  engine::Ease Ease = engine::Ease::Linear;

  void SetResult(int i, float res, float time, int r, Callback callback);
  void StopAt(int i, float res);
  void SetMt(int i);
  void SetToResult(int res, Callback callback);

 private:
  DigitReel* Reel(int i, const char* what);
};

}  // namespace Com::Zq::Pushfield
