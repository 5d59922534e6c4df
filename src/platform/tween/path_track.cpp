/*
 * Carries a transform along a path at an even pace. Capture has to run before Apply: it turns the
 * current position and the stored points into samples_, and fills length_ with the running
 * distance to each sample. Apply looks up a distance in length_ and blends the two samples around
 * it. Read and Write keep both steps in the same space.
 */
#include "platform/tween/path_track.h"

#include <algorithm>

#include "platform/core/scene_object.h"
#include "platform/core/transform.h"

namespace engine {
namespace {

// Gives p1 at t = 0 and p2 at t = 1; p0 and p3 only bend the curve between them.
Vector3 CatmullRom(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  return (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
          (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
         0.5f;
}

}  // namespace

PathTrack::PathTrack(Transform& transform, std::vector<Vector3> points, PathOptions options)
    : transform_(transform), points_(std::move(points)), options_(options) {
  options_.resolution = std::max(1, options_.resolution);
}

Vector3 PathTrack::Read() const {
  return options_.space == TweenSpace::World ? transform_.position() : transform_.localPosition();
}

void PathTrack::Write(Vector3 p) const {
  if (options_.space == TweenSpace::World) {
    transform_.SetPosition(p);
  } else {
    transform_.SetLocalPosition(p);
  }
}

void PathTrack::Capture() {
  std::vector<Vector3> control;
  control.reserve(points_.size() + 1);
  control.push_back(Read());
  control.insert(control.end(), points_.begin(), points_.end());

  samples_.clear();
  samples_.push_back(control.front());
  const std::size_t n = control.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (options_.kind == PathKind::Straight) {
      samples_.push_back(control[i + 1]);
      continue;
    }
    // The ends are doubled so that the curve starts and ends on the first and last points.
    const Vector3 p0 = control[i == 0 ? 0 : i - 1];
    const Vector3 p3 = control[std::min(i + 2, n - 1)];
    for (int j = 1; j < options_.resolution; ++j) {
      const float t = static_cast<float>(j) / static_cast<float>(options_.resolution);
      samples_.push_back(CatmullRom(p0, control[i], control[i + 1], p3, t));
    }
    // The end point is copied, not computed, so rounding cannot shift it. Two segments at
    // resolution 10 make 21 samples.
    samples_.push_back(control[i + 1]);
  }

  length_.assign(samples_.size(), 0.0f);
  for (std::size_t i = 1; i < samples_.size(); ++i) {
    length_[i] = length_[i - 1] + Vector3::Distance(samples_[i - 1], samples_[i]);
  }
}

void PathTrack::Apply(float eased) {
  // With no points given, or all of them on the start, there is no length to divide up.
  if (samples_.size() < 2 || length_.back() <= 0.0f) {
    if (!samples_.empty()) Write(samples_.back());
    return;
  }
  // Eases that overshoot are held at the ends of the path, here and by the max below.
  if (eased >= 1.0f) {
    Write(samples_.back());
    return;
  }
  const float target = std::max(0.0f, eased) * length_.back();
  // The first sample whose distance is beyond the target ends the segment we are on.
  auto it = std::upper_bound(length_.begin() + 1, length_.end(), target);
  if (it == length_.end()) {
    Write(samples_.back());
    return;
  }
  // With distances 0, 3, 7 and eased 0.5 the target is 3.5, so i is 2 and f is 0.5 / 4 = 0.125.
  // The search skips entry 0, which keeps i - 1 valid.
  const std::size_t i = static_cast<std::size_t>(it - length_.begin());
  const float span = length_[i] - length_[i - 1];
  const float f = span > 0.0f ? (target - length_[i - 1]) / span : 1.0f;
  Write(Vector3::Lerp(samples_[i - 1], samples_[i], f));
}

}  // namespace engine
