#pragma once

#include <cstdint>
#include <vector>

#include "platform/math/vector3.h"
#include "platform/tween/transform_tweens.h"
#include "platform/tween/tween_track.h"

namespace engine {

class Transform;

// Offsets the local position through a row of keyframes and back to where it started: the
// shake's random swings or the punch's dying oscillation. Keyframes are evenly spaced in time;
// the last one is the start position itself.
class OffsetTrack final : public TweenTrack {
 public:
  static OffsetTrack Shake(Transform& transform, const ShakeOptions& options, std::uint32_t seed);
  static OffsetTrack Punch(Transform& transform, Vector3 punch, const PunchOptions& options);

  void Capture() override;
  void Apply(float eased) override;
  float Distance() const override;

  // The offsets from the start, ending with zero.
  const std::vector<Vector3>& keyframes() const { return keys_; }

 private:
  enum class Kind { Shake, Punch };
  OffsetTrack(Transform& transform, Kind kind) : transform_(transform), kind_(kind) {}
  void BuildShake();
  void BuildPunch();

  Transform& transform_;
  Kind kind_;
  ShakeOptions shake_;
  PunchOptions punchOptions_;
  Vector3 punch_;
  std::uint32_t seed_ = 0;
  Vector3 start_;
  std::vector<Vector3> keys_;
};

}  // namespace engine
