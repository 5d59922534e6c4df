/*
 * Plays back a row of offsets from a start position, made either as random swings or as a decaying
 * oscillation. The factories only store options; Capture reads the start position and fills keys_,
 * and Apply then moves between neighbouring keys, so Capture has to come first. The last key is
 * zero, which brings the transform back to where it began.
 */
#include "platform/tween/shake_track.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/math/quaternion.h"

namespace engine {

OffsetTrack OffsetTrack::Shake(Transform& transform, const ShakeOptions& options,
                               std::uint32_t seed) {
  OffsetTrack track(transform, Kind::Shake);
  track.shake_ = options;
  track.seed_ = seed;
  return track;
}

OffsetTrack OffsetTrack::Punch(Transform& transform, Vector3 punch, const PunchOptions& options) {
  OffsetTrack track(transform, Kind::Punch);
  track.punch_ = punch;
  track.punchOptions_ = options;
  return track;
}

void OffsetTrack::Capture() {
  start_ = transform_.localPosition();
  if (kind_ == Kind::Shake) {
    BuildShake();
  } else {
    BuildPunch();
  }
}

void OffsetTrack::BuildShake() {
  // At least one swing, so the fade's division by n is never by zero.
  const int n = std::max(1, shake_.vibrato);
  const float spread = std::clamp(shake_.randomness, 0.0f, 180.0f);
  // Seeded afresh on each capture, so the same seed and options repeat the same swings.
  std::minstd_rand random(seed_);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> turn(0.0f, 360.0f);
  // The first direction is random in the plane of the strength's larger axes; each next one
  // swings back the other way, strayed by up to `randomness` degrees about each axis.
  Vector3 dir = Quaternion::Euler(0.0f, 0.0f, turn(random)) * Vector3::right();
  if (shake_.strength.z != 0.0f) dir = Quaternion::Euler(turn(random), turn(random), 0.0f) * dir;
  keys_.clear();
  keys_.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i < n; ++i) {
    // With n = 4 the swings fade as 1, 0.75, 0.5, 0.25.
    const float fade = shake_.fadeOut ? static_cast<float>(n - i) / static_cast<float>(n) : 1.0f;
    // Scaling per axis keeps an axis with zero strength still, whatever the direction.
    keys_.push_back(Vector3::Scale(dir, shake_.strength) * fade);
    const Quaternion stray =
        Quaternion::Euler(unit(random) * spread, unit(random) * spread, unit(random) * spread);
    dir = (stray * -dir).normalized();
  }
  keys_.push_back(Vector3::zero());
}

void OffsetTrack::BuildPunch() {
  const int n = std::max(1, punchOptions_.vibrato);
  const float elasticity = std::clamp(punchOptions_.elasticity, 0.0f, 1.0f);
  keys_.clear();
  keys_.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i < n; ++i) {
    const float decay = static_cast<float>(n - i) / static_cast<float>(n);
    // A punch of 10 with vibrato 4 and elasticity 0.5 gives the offsets 10, -3.75, 5, -1.25 and
    // the closing 0.
    const float swing = (i % 2 == 0) ? 1.0f : -elasticity;
    keys_.push_back(punch_ * (decay * swing));
  }
  keys_.push_back(Vector3::zero());
}

void OffsetTrack::Apply(float eased) {
  // Also catches eases that overshoot past 1, which would otherwise run beyond the last key.
  if (keys_.empty() || eased >= 1.0f) {
    transform_.SetLocalPosition(start_);
    return;
  }
  // Keyframe 0 is reached after the first of keys_.size() equal spans of time; the start comes
  // before it.
  const float p = std::max(0.0f, eased) * static_cast<float>(keys_.size());
  // With 5 keys, eased 0.5 gives p = 2.5: halfway from keys_[1] to keys_[2].
  const auto k = static_cast<std::size_t>(p);
  const float f = p - static_cast<float>(k);
  const Vector3 from = k == 0 ? Vector3::zero() : keys_[k - 1];
  const Vector3 to = keys_[std::min(k, keys_.size() - 1)];
  Vector3 pos = start_ + Vector3::Lerp(from, to, f);
  const bool snapping = kind_ == Kind::Shake ? shake_.snapping : punchOptions_.snapping;
  // Rounds the resulting position, not the offset; the end still restores the unrounded start.
  if (snapping) pos = {std::round(pos.x), std::round(pos.y), std::round(pos.z)};
  transform_.SetLocalPosition(pos);
}

float OffsetTrack::Distance() const {
  float total = 0.0f;
  Vector3 prev;
  for (const Vector3& k : keys_) {
    total += Vector3::Distance(prev, k);
    prev = k;
  }
  return total;
}

}  // namespace engine
