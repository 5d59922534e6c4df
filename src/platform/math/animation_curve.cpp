/*
 * Evaluates a curve by finding the two keys around a time and blending their values and slopes.
 * The constructor sorts the keys, and Linear and FromNumbers both build through it, so Evaluate
 * can use a binary search.
 */
#include "platform/math/animation_curve.h"

#include <algorithm>
#include <utility>

namespace engine {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
  // Being stable, the sort keeps keys with equal times in the order they were given.
  std::stable_sort(keys_.begin(), keys_.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  const float dt = t1 - t0;
  // Two keys at the same time have no finite slope, so 0 is used.
  const float slope = dt != 0.0f ? (v1 - v0) / dt : 0.0f;
  return AnimationCurve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0.0f;
  if (time <= keys_.front().time) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;
  // The time now lies strictly between the first and last keys, so the key found has one before
  // it.
  auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                               [](float t, const Keyframe& k) { return t < k.time; });
  const Keyframe& b = *next;
  const Keyframe& a = *(next - 1);
  const float dt = b.time - a.time;
  if (dt <= 0.0f) return b.value;
  const float s = (time - a.time) / dt;
  const float s2 = s * s;
  const float s3 = s2 * s;
  const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
  const float h10 = s3 - 2.0f * s2 + s;
  const float h01 = -2.0f * s3 + 3.0f * s2;
  const float h11 = s3 - s2;
  // The slopes are per unit of time while s runs from 0 to 1, hence the factor dt. Halfway between
  // values 0 and 10 with flat slopes, h01 is 0.5 and the result 5.
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

std::vector<float> AnimationCurve::ToNumbers() const {
  std::vector<float> numbers;
  numbers.reserve(keys_.size() * 4);
  for (const Keyframe& k : keys_) {
    numbers.insert(numbers.end(), {k.time, k.value, k.inTangent, k.outTangent});
  }
  return numbers;
}

AnimationCurve AnimationCurve::FromNumbers(const std::vector<float>& numbers) {
  std::vector<Keyframe> keys;
  // Adding 3 to i, rather than subtracting from the unsigned size, keeps an empty list from
  // wrapping round. Ten numbers give two keys.
  for (std::size_t i = 0; i + 3 < numbers.size(); i += 4) {
    keys.push_back({numbers[i], numbers[i + 1], numbers[i + 2], numbers[i + 3]});
  }
  return AnimationCurve(std::move(keys));
}

}  // namespace engine
