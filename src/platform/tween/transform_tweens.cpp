/*
 * Builds the transform tweens on top of Tweener. Moves, rotations and scales hand it a getter, a
 * setter and an end value; look-at, paths, shakes and punches hand it a track object that works
 * out its own values in Capture. Each function sets the transform as the target before it returns
 * the handle, and shakes and punches also set their ease.
 */
#include "platform/tween/transform_tweens.h"

#include <memory>

#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/tween/path_track.h"
#include "platform/tween/shake_track.h"
#include "platform/tween/tweener.h"

namespace engine {
namespace {

// Returns a reference into v, so the result can be assigned to but must not outlive v. A value
// outside the enum falls back to x.
float& AxisOf(Vector3& v, TweenAxis axis) {
  switch (axis) {
    case TweenAxis::X:
      return v.x;
    case TweenAxis::Y:
      return v.y;
    case TweenAxis::Z:
      return v.z;
  }
  return v.x;
}

Vector3 ReadPosition(const Transform& t, TweenSpace space) {
  return space == TweenSpace::World ? t.position() : t.localPosition();
}

void WritePosition(Transform& t, TweenSpace space, Vector3 p) {
  if (space == TweenSpace::World) {
    t.SetPosition(p);
  } else {
    t.SetLocalPosition(p);
  }
}

}  // namespace

TweenHandle TweenMove(Tweener& tweener, Transform& transform, Vector3 to, float duration,
                      TweenSpace space) {
  Transform* t = &transform;
  return tweener
      .To([t, space] { return ReadPosition(*t, space); },
          [t, space](Vector3 p) { WritePosition(*t, space, p); }, to, duration)
      .SetTarget(transform);
}

TweenHandle TweenMoveAxis(Tweener& tweener, Transform& transform, TweenAxis axis, float to,
                          float duration, TweenSpace space) {
  Transform* t = &transform;
  return tweener
      .To(
          [t, space, axis] {
            Vector3 p = ReadPosition(*t, space);
            // The lambda returns a plain float, so the component is copied out before p goes away.
            return AxisOf(p, axis);
          },
          [t, space, axis](float v) {
            // Reads the position again on every step and changes one component, so tweens on other
            // axes, or code that moves them, can run at the same time. Writing back a position
            // remembered from the start would undo their work.
            Vector3 p = ReadPosition(*t, space);
            AxisOf(p, axis) = v;
            WritePosition(*t, space, p);
          },
          to, duration)
      .SetTarget(transform);
}

TweenHandle TweenRotate(Tweener& tweener, Transform& transform, Vector3 degrees, float duration,
                        RotateMode mode, TweenSpace space) {
  Transform* t = &transform;
  const bool world = space == TweenSpace::World;
  // Here the three angles are blended as plain numbers, so 0 to 720 passes through 360. As an
  // orientation 720 equals 0, and the quaternion branch below would have nothing to turn.
  if (mode == RotateMode::FullTurns) {
    return tweener
        .To([t, world] { return world ? t->eulerAngles() : t->localEulerAngles(); },
            [t, world](Vector3 e) {
              if (world) {
                t->SetEulerAngles(e);
              } else {
                t->SetLocalEulerAngles(e);
              }
            },
            degrees, duration)
        .SetTarget(transform);
  }
  return tweener
      .To([t, world] { return world ? t->rotation() : t->localRotation(); },
          [t, world](Quaternion q) {
            if (world) {
              t->SetRotation(q);
            } else {
              t->SetLocalRotation(q);
            }
          },
          Quaternion::Euler(degrees), duration)
      .SetTarget(transform);
}

TweenHandle TweenScale(Tweener& tweener, Transform& transform, Vector3 to, float duration) {
  Transform* t = &transform;
  return tweener
      .To([t] { return t->localScale(); }, [t](Vector3 s) { t->SetLocalScale(s); }, to, duration)
      .SetTarget(transform);
}

TweenHandle TweenScaleAxis(Tweener& tweener, Transform& transform, TweenAxis axis, float to,
                           float duration) {
  Transform* t = &transform;
  return tweener
      .To(
          [t, axis] {
            Vector3 s = t->localScale();
            return AxisOf(s, axis);
          },
          [t, axis](float v) {
            // As in TweenMoveAxis, the fresh read leaves the other two axes to whoever else
            // changes them.
            Vector3 s = t->localScale();
            AxisOf(s, axis) = v;
            t->SetLocalScale(s);
          },
          to, duration)
      .SetTarget(transform);
}

namespace {

// Turns towards a point whose direction is only known once the tween starts.
class LookAtTrack final : public TweenTrack {
 public:
  LookAtTrack(Transform& t, Vector3 point, Vector3 up) : t_(t), point_(point), up_(up) {}
  // The direction is taken once, in world space. If the object moves during the tween, the end
  // rotation still belongs to the position it had here.
  void Capture() override {
    start_ = t_.rotation();
    const Vector3 dir = point_ - t_.position();
    // Closer than about 1e-6 units the point gives no usable direction, so the end equals the
    // start and the object does not turn.
    end_ = dir.sqrMagnitude() > 1e-12f ? Quaternion::LookRotation(dir, up_) : start_;
  }
  void Apply(float eased) override {
    t_.SetRotation(TweenValue<Quaternion>::Lerp(start_, end_, eased));
  }
  float Distance() const override { return Quaternion::Angle(start_, end_); }

 private:
  Transform& t_;
  Vector3 point_;
  Vector3 up_;
  // Both ends are set by Capture; Apply and Distance rely on them.
  Quaternion start_;
  Quaternion end_;
};

}  // namespace

TweenHandle TweenLookAt(Tweener& tweener, Transform& transform, Vector3 worldPoint, float duration,
                        Vector3 up) {
  return tweener.Add(std::make_unique<LookAtTrack>(transform, worldPoint, up), duration)
      .SetTarget(transform);
}

TweenHandle TweenPath(Tweener& tweener, Transform& transform, std::vector<Vector3> points,
                      float duration, PathOptions options) {
  return tweener.Add(std::make_unique<PathTrack>(transform, std::move(points), options), duration)
      .SetTarget(transform);
}

TweenHandle TweenShake(Tweener& tweener, Transform& transform, float duration,
                       ShakeOptions options) {
  // The seed is drawn when the tween is created, not when it starts, so the order of TweenShake
  // calls on a tweener decides which seed each one gets.
  const std::uint32_t seed = static_cast<std::uint32_t>(tweener.random()());
  // OffsetTrack's constructor is private, so make_unique moves the factory's result into the heap
  // object. Linear replaces the default ease because progress counts keyframes: OutQuad would be
  // 75% through them at half time and crowd the swings at the start.
  return tweener
      .Add(std::make_unique<OffsetTrack>(OffsetTrack::Shake(transform, options, seed)), duration)
      .SetTarget(transform)
      .SetEase(Ease::Linear);
}

TweenHandle TweenPunch(Tweener& tweener, Transform& transform, Vector3 punch, float duration,
                       PunchOptions options) {
  // Needs no seed: the keyframes follow from the punch and its options alone. The ease is set on
  // the new handle, so a caller can still replace it through the one returned here.
  return tweener
      .Add(std::make_unique<OffsetTrack>(OffsetTrack::Punch(transform, punch, options)), duration)
      .SetTarget(transform)
      .SetEase(Ease::Linear);
}

}  // namespace engine
