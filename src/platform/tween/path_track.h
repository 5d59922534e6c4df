#pragma once

#include <vector>

#include "platform/math/vector3.h"
#include "platform/tween/transform_tweens.h"
#include "platform/tween/tween_track.h"

namespace engine {

class Transform;

// Moves a transform along a polyline built when the tween starts: the current position, then
// the given points (curved segments are sampled `resolution` times). Progress maps to distance
// along the polyline, so the pace is even.
class PathTrack final : public TweenTrack {
 public:
  PathTrack(Transform& transform, std::vector<Vector3> points, PathOptions options);

  void Capture() override;
  void Apply(float eased) override;
  float Distance() const override { return length_.empty() ? 0.0f : length_.back(); }

  // The polyline, valid after Capture.
  const std::vector<Vector3>& samples() const { return samples_; }

 private:
  Vector3 Read() const;
  void Write(Vector3 p) const;

  Transform& transform_;
  std::vector<Vector3> points_;
  PathOptions options_;
  std::vector<Vector3> samples_;
  // Distance along the polyline at each sample.
  std::vector<float> length_;
};

}  // namespace engine
