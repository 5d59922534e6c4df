#pragma once

#include <vector>

namespace engine {

// A key-framed curve of one value over time: keys with a value and in and out slopes, joined by
// cubic Hermite segments. Before the first key and after the last the curve holds the end
// values. No keys evaluate to 0; one key to its value.
struct Keyframe {
  float time = 0.0f;
  float value = 0.0f;
  float inTangent = 0.0f;
  float outTangent = 0.0f;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  // Keys in any order; they are kept sorted by time.
  explicit AnimationCurve(std::vector<Keyframe> keys);

  // The straight line from (t0, v0) to (t1, v1).
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);

  float Evaluate(float time) const;
  const std::vector<Keyframe>& keys() const { return keys_; }

  // The keys as a flat list of numbers, four per key (time, value, in slope, out slope), the
  // form scene files and scripts use; a trailing incomplete group is ignored.
  std::vector<float> ToNumbers() const;
  static AnimationCurve FromNumbers(const std::vector<float>& numbers);

 private:
  std::vector<Keyframe> keys_;
};

}  // namespace engine
