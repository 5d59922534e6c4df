/*
 * Turns linear progress into eased progress with closed-form curves. EaseValue answers for the
 * ends and beyond, so Evaluate and its helpers only get t strictly between 0 and 1, the range the
 * square roots of the Circ curves need. Where an in-out form has two branches, both give 0.5 at t
 * = 0.5, so the halves join without a jump.
 */
#include "platform/tween/ease.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {
namespace {

constexpr double kPi = std::numbers::pi;
// Sets the overshoot of the Back curves: InBack dips to about -0.1 near t = 0.42 before it rises.
constexpr double kBack = 1.70158;
constexpr double kBackInOut = kBack * 1.525;
constexpr double kElastic = 2.0 * kPi / 3.0;
constexpr double kElasticInOut = 2.0 * kPi / 4.5;

// Four parabolas that meet at 1. n is d squared, so the first reaches 1 at t = 1/d, and the
// constants added to the others match: at t = 2/d the third gives 0.0625 + 0.9375 = 1.
double OutBounce(double t) {
  constexpr double n = 7.5625;
  constexpr double d = 2.75;
  if (t < 1.0 / d) return n * t * t;
  if (t < 2.0 / d) {
    t -= 1.5 / d;
    return n * t * t + 0.75;
  }
  if (t < 2.5 / d) {
    t -= 2.25 / d;
    return n * t * t + 0.9375;
  }
  t -= 2.625 / d;
  return n * t * t + 0.984375;
}

// Power curves shared by quad, cubic, quart and quint; whole powers by multiplication (std::pow
// is several times slower and these run for every tween on every frame).
template <int P>
double Power(double x) {
  double r = x;
  for (int i = 1; i < P; ++i) r *= x;
  return r;
}
template <int P>
double InPow(double t) {
  return Power<P>(t);
}
template <int P>
double OutPow(double t) {
  return 1.0 - Power<P>(1.0 - t);
}
// The factor 2^(P-1) brings the first half to 0.5 at the middle: for P = 3, 4 * 0.125. P must be
// at least 2, since Power<0> would return x, not 1.
template <int P>
double InOutPow(double t) {
  return t < 0.5 ? Power<P - 1>(2.0) * Power<P>(t) : 1.0 - Power<P>(-2.0 * t + 2.0) / 2.0;
}

double Evaluate(Ease ease, double t) {
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InSine:
      return 1.0 - std::cos(t * kPi / 2.0);
    case Ease::OutSine:
      return std::sin(t * kPi / 2.0);
    case Ease::InOutSine:
      return -(std::cos(kPi * t) - 1.0) / 2.0;
    case Ease::InQuad:
      return InPow<2>(t);
    case Ease::OutQuad:
      return OutPow<2>(t);
    case Ease::InOutQuad:
      return InOutPow<2>(t);
    case Ease::InCubic:
      return InPow<3>(t);
    case Ease::OutCubic:
      return OutPow<3>(t);
    case Ease::InOutCubic:
      return InOutPow<3>(t);
    case Ease::InQuart:
      return InPow<4>(t);
    case Ease::OutQuart:
      return OutPow<4>(t);
    case Ease::InOutQuart:
      return InOutPow<4>(t);
    case Ease::InQuint:
      return InPow<5>(t);
    case Ease::OutQuint:
      return OutPow<5>(t);
    case Ease::InOutQuint:
      return InOutPow<5>(t);
    case Ease::InExpo:
      // Tends to 2^-10, about 0.001, as t nears 0, so the exact 0 has to come from EaseValue.
      return std::pow(2.0, 10.0 * t - 10.0);
    case Ease::OutExpo:
      return 1.0 - std::pow(2.0, -10.0 * t);
    case Ease::InOutExpo:
      return t < 0.5 ? std::pow(2.0, 20.0 * t - 10.0) / 2.0
                     : (2.0 - std::pow(2.0, -20.0 * t + 10.0)) / 2.0;
    case Ease::InCirc:
      return 1.0 - std::sqrt(1.0 - t * t);
    case Ease::OutCirc:
      return std::sqrt(1.0 - (t - 1.0) * (t - 1.0));
    case Ease::InOutCirc:
      return t < 0.5 ? (1.0 - std::sqrt(1.0 - 4.0 * t * t)) / 2.0
                     : (std::sqrt(1.0 - std::pow(-2.0 * t + 2.0, 2.0)) + 1.0) / 2.0;
    case Ease::InBack:
      return (kBack + 1.0) * t * t * t - kBack * t * t;
    case Ease::OutBack: {
      const double u = t - 1.0;
      return 1.0 + (kBack + 1.0) * u * u * u + kBack * u * u;
    }
    case Ease::InOutBack: {
      const double c = kBackInOut;
      return t < 0.5
                 ? (std::pow(2.0 * t, 2.0) * ((c + 1.0) * 2.0 * t - c)) / 2.0
                 : (std::pow(2.0 * t - 2.0, 2.0) * ((c + 1.0) * (2.0 * t - 2.0) + c) + 2.0) / 2.0;
    }
    case Ease::InElastic:
      return -std::pow(2.0, 10.0 * t - 10.0) * std::sin((10.0 * t - 10.75) * kElastic);
    case Ease::OutElastic:
      return std::pow(2.0, -10.0 * t) * std::sin((10.0 * t - 0.75) * kElastic) + 1.0;
    case Ease::InOutElastic:
      return t < 0.5 ? -(std::pow(2.0, 20.0 * t - 10.0) *
                         std::sin((20.0 * t - 11.125) * kElasticInOut)) /
                           2.0
                     : (std::pow(2.0, -20.0 * t + 10.0) *
                        std::sin((20.0 * t - 11.125) * kElasticInOut)) /
                               2.0 +
                           1.0;
    case Ease::InBounce:
      return 1.0 - OutBounce(1.0 - t);
    case Ease::OutBounce:
      return OutBounce(t);
    case Ease::InOutBounce:
      // Each half fits a whole bounce into half the time and height: t = 0.25 gives (1 -
      // OutBounce(0.5)) / 2, about 0.117.
      return t < 0.5 ? (1.0 - OutBounce(1.0 - 2.0 * t)) / 2.0
                     : (1.0 + OutBounce(2.0 * t - 1.0)) / 2.0;
  }
  // Reached only by a value that is not a named Ease, which then moves linearly.
  return t;
}

}  // namespace

// The first test is negated so that a NaN also returns 0 instead of reaching the curves.
float EaseValue(Ease ease, float t) {
  // The ends are pinned so that every tween lands exactly on its start and end values.
  if (!(t > 0.0f)) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  return static_cast<float>(Evaluate(ease, static_cast<double>(t)));
}

}  // namespace engine
