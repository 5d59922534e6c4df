#pragma once

#include <cmath>
#include <functional>
#include <utility>

#include "platform/math/color.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector2.h"
#include "platform/math/vector3.h"

namespace engine {

// What a tween drives: it reads its starting state once and then sets the state for each eased
// progress the tween computes. Tracks may throw; the tweener then kills the tween.
class TweenTrack {
 public:
  virtual ~TweenTrack() = default;
  // Reads the starting state; called once, when the tween first starts (after its delay).
  virtual void Capture() = 0;
  // Sets the state for an eased progress: 0 is the start, 1 the end (some eases go beyond).
  virtual void Apply(float eased) = 0;
  // How far the tween travels, for speed-based timing; valid after Capture.
  virtual float Distance() const { return 0.0f; }
};

// Interpolation per value type. Lerp is exact at both ends: progress 1 gives `b` itself.
template <class T>
struct TweenValue;

template <>
struct TweenValue<float> {
  static float Lerp(float a, float b, float t) { return t == 1.0f ? b : a + (b - a) * t; }
  static float Distance(float a, float b) { return std::fabs(b - a); }
};

// Ints move through the eased real value rounded to the nearest whole number.
template <>
struct TweenValue<int> {
  static int Lerp(int a, int b, float t) {
    if (t == 1.0f) return b;
    return static_cast<int>(std::lround(a + (static_cast<double>(b) - a) * t));
  }
  static float Distance(int a, int b) { return std::fabs(static_cast<float>(b) - a); }
};

template <>
struct TweenValue<Vector2> {
  static Vector2 Lerp(Vector2 a, Vector2 b, float t) { return t == 1.0f ? b : a + (b - a) * t; }
  static float Distance(Vector2 a, Vector2 b) { return (b - a).magnitude(); }
};

template <>
struct TweenValue<Vector3> {
  static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return t == 1.0f ? b : a + (b - a) * t; }
  static float Distance(Vector3 a, Vector3 b) { return (b - a).magnitude(); }
};

template <>
struct TweenValue<Color> {
  static Color Lerp(Color a, Color b, float t) { return t == 1.0f ? b : Color::Lerp(a, b, t); }
  static float Distance(Color a, Color b) {
    const float dr = b.r - a.r, dg = b.g - a.g, db = b.b - a.b, da = b.a - a.a;
    return std::sqrt(dr * dr + dg * dg + db * db + da * da);
  }
};

// Rotations take the short way (spherical interpolation); Distance is the angle in degrees.
template <>
struct TweenValue<Quaternion> {
  static Quaternion Lerp(Quaternion a, Quaternion b, float t) {
    return t == 1.0f ? b : Quaternion::Slerp(a, b, t);
  }
  static float Distance(Quaternion a, Quaternion b) { return Quaternion::Angle(a, b); }
};

// A value read through a getter at the start and written through a setter on every step.
template <class T>
class ValueTrack final : public TweenTrack {
 public:
  using Getter = std::function<T()>;
  using Setter = std::function<void(T)>;

  ValueTrack(Getter getter, Setter setter, T end)
      : getter_(std::move(getter)), setter_(std::move(setter)), end_(end) {}

  void Capture() override { start_ = getter_(); }
  void Apply(float eased) override { setter_(TweenValue<T>::Lerp(start_, end_, eased)); }
  float Distance() const override { return TweenValue<T>::Distance(start_, end_); }

 private:
  Getter getter_;
  Setter setter_;
  T start_{};
  T end_;
};

}  // namespace engine
