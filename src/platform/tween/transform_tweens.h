#pragma once

#include <vector>

#include "platform/math/vector3.h"
#include "platform/tween/tween_handle.h"

namespace engine {

class Transform;
class Tweener;

// Tweens of a Transform. Each one targets the transform (so the target controls of Tweener find
// it under &transform, and it is killed quietly when the object is destroyed) and starts from
// the transform's state when the tween starts, after its delay.

enum class TweenSpace { Local, World };
enum class TweenAxis { X, Y, Z };

// Shortest: the rotation takes the short way to the end orientation (350 to 10 degrees turns
// +20). FullTurns: the Euler angles themselves are tweened, so 0 to 720 turns twice.
enum class RotateMode { Shortest, FullTurns };

enum class PathKind { Straight, CatmullRom };

struct PathOptions {
  PathKind kind = PathKind::Straight;
  // Samples per segment for curved paths (at least 1).
  int resolution = 10;
  TweenSpace space = TweenSpace::World;
};

// Shakes the local position around its start and comes back to it.
struct ShakeOptions {
  // Largest offset on each axis.
  Vector3 strength{1.0f, 1.0f, 0.0f};
  // How many shakes happen over the tween.
  int vibrato = 10;
  // Up to how many degrees each shake's direction strays from the opposite of the previous one
  // (0: back and forth on one line).
  float randomness = 90.0f;
  // Positions are rounded to whole units.
  bool snapping = false;
  // The shakes shrink towards the end.
  bool fadeOut = true;
};

// Knocks the local position along `punch` and lets it swing back to its start.
struct PunchOptions {
  // How many swings happen over the tween.
  int vibrato = 10;
  // How far each swing goes back past the start, as a fraction of the forward swing (0..1).
  float elasticity = 1.0f;
  bool snapping = false;
};

TweenHandle TweenMove(Tweener& tweener, Transform& transform, Vector3 to, float duration,
                      TweenSpace space = TweenSpace::Local);
TweenHandle TweenMoveAxis(Tweener& tweener, Transform& transform, TweenAxis axis, float to,
                          float duration, TweenSpace space = TweenSpace::Local);
// Euler angles in degrees.
TweenHandle TweenRotate(Tweener& tweener, Transform& transform, Vector3 degrees, float duration,
                        RotateMode mode = RotateMode::Shortest,
                        TweenSpace space = TweenSpace::Local);
TweenHandle TweenScale(Tweener& tweener, Transform& transform, Vector3 to, float duration);
TweenHandle TweenScaleAxis(Tweener& tweener, Transform& transform, TweenAxis axis, float to,
                           float duration);
// Turns the object to face a world point (its forward axis towards it).
TweenHandle TweenLookAt(Tweener& tweener, Transform& transform, Vector3 worldPoint, float duration,
                        Vector3 up = Vector3::up());
// Moves from the current position through each point in turn. Straight paths pass through every
// point; curved paths too, with rounded corners. The pace is even along the path's length.
TweenHandle TweenPath(Tweener& tweener, Transform& transform, std::vector<Vector3> points,
                      float duration, PathOptions options = {});
// Shakes and punches use Ease::Linear unless set otherwise: the swings carry their own shape.
TweenHandle TweenShake(Tweener& tweener, Transform& transform, float duration,
                       ShakeOptions options = {});
TweenHandle TweenPunch(Tweener& tweener, Transform& transform, Vector3 punch, float duration,
                       PunchOptions options = {});

}  // namespace engine
