#pragma once

namespace engine {

// The shape of a tween's progress over time. Each family has an "in" form (slow start), an "out"
// form (slow end) and an "in-out" form (slow at both ends).
//
// New tweens use kDefaultEase, OutQuad: a quick start that settles softly, which suits most UI
// and object moves. Back and Elastic overshoot (values beyond 0..1 between the ends).
enum class Ease {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
};

inline constexpr Ease kDefaultEase = Ease::OutQuad;

// The eased progress for a linear progress t in 0..1 (clamped). Every ease returns exactly 0 at
// t = 0 and exactly 1 at t = 1.
float EaseValue(Ease ease, float t);

}  // namespace engine
