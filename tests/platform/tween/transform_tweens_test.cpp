/*
 * Exercises tweens that move, rotate, scale, shake and punch a transform, by stepping a test
 * engine and reading the transform back between steps. Most tests use linear easing or look only
 * at the end, so the expected values follow from elapsed time over duration. Steps are chosen so
 * that a frame falls exactly on the moment of interest, such as a path point or a shake keyframe.
 * End values are mostly compared exactly, values on the way with a tolerance.
 */
#include "platform/tween/transform_tweens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/tween/tweener.h"
#include "tween_fixture.h"

namespace engine::testing {
namespace {

// Each component is held to the tolerance by itself, so the distance between the points can be up
// to sqrt(3) times as large.
MATCHER_P2(Near3, expected, tolerance, "") {
  return std::fabs(arg.x - expected.x) <= tolerance && std::fabs(arg.y - expected.y) <= tolerance &&
         std::fabs(arg.z - expected.z) <= tolerance;
}

class TransformTweensTest : public TweenFixture {
 protected:
  // The order of these two members matters, since t is taken from coin. Both are set while the
  // fixture is constructed, before SetUp runs.
  SceneObject& coin = engine->CreateObject("coin");
  Transform& t = coin.transform();
};

TEST_F(TransformTweensTest, MoveLocalAndWorld) {
  SceneObject& tray = engine->CreateObject("tray");
  tray.transform().SetPosition({10, 0, 0});
  SceneObject& child = engine->CreateObject("child", &tray.transform());
  // The child starts at world (10, 0, 0) through its parent, so half way it is at (5, 1, 0). It
  // ends at world (0, 2, 0), which is (-10, 2, 0) relative to the tray.
  TweenMove(tweener(), child.transform(), {0, 2, 0}, 0.5f, TweenSpace::World).SetEase(Ease::Linear);
  TweenMove(tweener(), t, {4, 0, 0}, 0.5f).SetEase(Ease::Linear);
  Frames(2);
  EXPECT_THAT(child.transform().position(), Near3(Vector3{5, 1, 0}, 1e-5f));
  EXPECT_EQ(t.localPosition(), (Vector3{2, 0, 0}));
  Frames(2);
  EXPECT_EQ(child.transform().position(), (Vector3{0, 2, 0}));
  EXPECT_EQ(child.transform().localPosition(), (Vector3{-10, 2, 0}));
  EXPECT_EQ(t.localPosition(), (Vector3{4, 0, 0}));
}

TEST_F(TransformTweensTest, MoveOneAxisKeepsTheOthers) {
  t.SetLocalPosition({1, 2, 3});
  TweenMoveAxis(tweener(), t, TweenAxis::Y, 8.0f, 0.5f);
  // A second tween on another axis at the same time.
  TweenMoveAxis(tweener(), t, TweenAxis::Z, -3.0f, 0.5f);
  // Both tweens run on the same transform. If either wrote the whole vector from its own start, it
  // would undo the other's axis.
  Frames(4);
  EXPECT_EQ(t.localPosition(), (Vector3{1, 8, -3}));
}

TEST_F(TransformTweensTest, SpeedBasedMove) {
  // With SetSpeedBased the 2.0f is a speed: 3 units at 2 per second take 1.5 s, or 12 frames. The
  // tween is therefore still active after 11 frames and gone after the 12th.
  TweenHandle h = TweenMove(tweener(), t, {0, 0, 3}, 2.0f).SetSpeedBased();
  Frames(1);
  EXPECT_DOUBLE_EQ(h.duration(), 1.5);
  Frames(10);
  EXPECT_TRUE(h.IsActive());
  Frames(1);
  EXPECT_FALSE(h.IsActive());
  EXPECT_EQ(t.localPosition(), (Vector3{0, 0, 3}));
}

// The yaw of the forward axis, in degrees, unwrapped from the previous sample.
float Yaw(const Transform& t) {
  // Gives 0 for a forward axis along +Z and 90 along +X, within -180 to 180. Callers fold the
  // difference between two samples themselves.
  const Vector3 f = t.forward();
  return std::atan2(f.x, f.z) * 180.0f / std::numbers::pi_v<float>;
}

TEST_F(TransformTweensTest, RotateTakesTheShortWay) {
  t.SetLocalEulerAngles({0, 350, 0});
  // From 350 to 10 the short way is +20 degrees, 2.5 a frame. The long way would be -340 and show
  // up as negative steps.
  TweenRotate(tweener(), t, {0, 10, 0}, 1.0f).SetEase(Ease::Linear);
  float turned = 0.0f;
  float prev = Yaw(t);
  for (int i = 0; i < 8; ++i) {
    engine->Step(kDt);
    const float now = Yaw(t);
    float d = now - prev;
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    EXPECT_GT(d, 0.0f) << "frame " << i;
    turned += d;
    prev = now;
  }
  EXPECT_NEAR(turned, 20.0f, 1e-3f);
  EXPECT_NEAR(t.localEulerAngles().y, 10.0f, 1e-3f);
}

TEST_F(TransformTweensTest, RotateThroughFullTurns) {
  // The end orientation equals the start, so only the summed yaw steps can show that two turns
  // were made.
  TweenRotate(tweener(), t, {0, 720, 0}, 1.0f, RotateMode::FullTurns).SetEase(Ease::Linear);
  float turned = 0.0f;
  float prev = Yaw(t);
  for (int i = 0; i < 16; ++i) {
    engine->Step(1.0 / 16);  // 45 degrees a frame
    const float now = Yaw(t);
    float d = now - prev;
    // Passing 180 makes the raw difference jump: from 135 to -180 it is -315, folded to +45. This
    // works only while a frame turns less than 180 degrees.
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    turned += d;
    prev = now;
  }
  EXPECT_NEAR(turned, 720.0f, 1e-2f);
  // The shortest way to the same orientation is no turn at all.
  SceneObject& other = engine->CreateObject("other");
  TweenRotate(tweener(), other.transform(), {0, 720, 0}, 1.0f).SetEase(Ease::Linear);
  Frames(4);
  EXPECT_NEAR(Quaternion::Angle(other.transform().localRotation(), Quaternion::identity()), 0.0f,
              1e-2f);
}

TEST_F(TransformTweensTest, ScaleToVectorAndOneAxis) {
  TweenScale(tweener(), t, {2, 3, 4}, 0.5f);
  SceneObject& other = engine->CreateObject("other");
  TweenScaleAxis(tweener(), other.transform(), TweenAxis::X, 0.5f, 0.5f);
  Frames(4);
  EXPECT_EQ(t.localScale(), (Vector3{2, 3, 4}));
  EXPECT_EQ(other.transform().localScale(), (Vector3{0.5f, 1, 1}));
}

TEST_F(TransformTweensTest, LookAtTurnsTheForwardAxisToThePoint) {
  t.SetPosition({1, 0, 1});
  // From (1, 0, 1) the point lies 4 units along +X, hence the expected forward axis (1, 0, 0).
  TweenLookAt(tweener(), t, {5, 0, 1}, 0.5f);
  Frames(4);
  EXPECT_THAT(t.forward(), Near3(Vector3{1, 0, 0}, 1e-4f));
}

TEST_F(TransformTweensTest, StraightPathPassesThroughEachPoint) {
  // Three unit segments at an even pace: each point is reached after a third of the time.
  TweenPath(tweener(), t, {{1, 0, 0}, {1, 1, 0}, {2, 1, 0}}, 0.75f).SetEase(Ease::Linear);
  // The path starts at the object's own position, the origin here, so the three listed points make
  // three segments.
  Frames(2);
  EXPECT_THAT(t.position(), Near3(Vector3{1, 0, 0}, 1e-5f));
  // Half the time covers 1.5 of the 3 units, which is half way up the second segment.
  Frames(1);
  EXPECT_THAT(t.position(), Near3(Vector3{1, 0.5f, 0}, 1e-5f));
  Frames(1);
  EXPECT_THAT(t.position(), Near3(Vector3{1, 1, 0}, 1e-5f));
  Frames(2);
  EXPECT_EQ(t.position(), (Vector3{2, 1, 0}));
}

TEST_F(TransformTweensTest, CatmullRomPathCurvesThroughThePointsAndEndsAtTheLast) {
  TweenHandle h = TweenPath(tweener(), t, {{1, 0, 0}, {1, 1, 0}}, 1.0f,
                            {.kind = PathKind::CatmullRom, .resolution = 16})
                      .SetEase(Ease::Linear);
  float closest = 1e9f;
  bool leftTheCorner = false;
  for (int i = 0; i < 64; ++i) {
    engine->Step(1.0 / 64);
    const Vector3 p = t.position();
    // The curve is over 2 units long and is sampled 64 times, roughly 0.03 apart, so a sample need
    // not hit the corner exactly.
    closest = std::min(closest, Vector3::Distance(p, {1, 0, 0}));
    // A straight path would stay on x <= 1; the curve swings out past the corner.
    if (p.x > 1.001f) leftTheCorner = true;
  }
  EXPECT_LT(closest, 0.05f);
  EXPECT_TRUE(leftTheCorner);
  EXPECT_EQ(t.position(), (Vector3{1, 1, 0}));
  EXPECT_FALSE(h.IsActive());
}

TEST_F(TransformTweensTest, LocalPathUnderAParent) {
  SceneObject& tray = engine->CreateObject("tray");
  tray.transform().SetPosition({0, 10, 0});
  SceneObject& child = engine->CreateObject("child", &tray.transform());
  // Points are in the tray's space, so the last one, (2, 2, 0), is (2, 12, 0) in the world.
  TweenPath(tweener(), child.transform(), {{2, 0, 0}, {2, 2, 0}}, 0.5f,
            {.space = TweenSpace::Local});
  Frames(4);
  EXPECT_EQ(child.transform().localPosition(), (Vector3{2, 2, 0}));
  EXPECT_THAT(child.transform().position(), Near3(Vector3{2, 12, 0}, 1e-5f));
}

TEST_F(TransformTweensTest, SpeedBasedPathUsesItsLength) {
  // The segments measure 3 + 4 = 7 units, 1 s at speed 7. The straight distance to the last point
  // is 5 and would give about 0.71 s.
  TweenHandle h = TweenPath(tweener(), t, {{3, 0, 0}, {3, 4, 0}}, 7.0f).SetSpeedBased();
  Frames(1);
  EXPECT_NEAR(h.duration(), 1.0, 1e-6);
}

TEST_F(TransformTweensTest, ShakeMovesAroundAndEndsBackAtTheStart) {
  tweener().SetRandomSeed(7);
  t.SetLocalPosition({3, 4, 5});
  TweenHandle h = TweenShake(tweener(), t, 1.0f, {.strength = {0.5f, 0.5f, 0.0f}, .vibrato = 8});
  float farthest = 0.0f;
  std::vector<Vector3> seen;
  // Stops one frame short of the end, so that the return to the start is checked apart from the
  // swings.
  for (int i = 0; i < 31; ++i) {
    engine->Step(1.0 / 32);
    const Vector3 p = t.localPosition();
    seen.push_back(p);
    farthest = std::max(farthest, Vector3::Distance(p, {3, 4, 5}));
    EXPECT_LE(std::fabs(p.x - 3), 0.5f + 1e-5f);
    EXPECT_LE(std::fabs(p.y - 4), 0.5f + 1e-5f);
    // A strength of zero must leave the axis untouched, hence the exact comparison.
    EXPECT_EQ(p.z, 5.0f);
  }
  EXPECT_GT(farthest, 0.2f);
  engine->Step(1.0 / 32);
  EXPECT_EQ(t.localPosition(), (Vector3{3, 4, 5}));
  EXPECT_FALSE(h.IsActive());

  // The same seed shakes the same way.
  tweener().SetRandomSeed(7);
  // The replay matches exactly because the seed, the start position and the step sizes are all the
  // same as before.
  TweenShake(tweener(), t, 1.0f, {.strength = {0.5f, 0.5f, 0.0f}, .vibrato = 8});
  for (std::size_t i = 0; i < seen.size(); ++i) {
    engine->Step(1.0 / 32);
    EXPECT_EQ(t.localPosition(), seen[i]) << "frame " << i;
  }
}

TEST_F(TransformTweensTest, ShakeWithSnappingStaysOnWholeUnits) {
  // The object starts at the origin, so whole offsets also mean whole positions.
  TweenShake(tweener(), t, 1.0f, {.strength = {3, 3, 3}, .vibrato = 10, .snapping = true});
  for (int i = 0; i < 16; ++i) {
    engine->Step(1.0 / 16);
    const Vector3 p = t.localPosition();
    EXPECT_EQ(p.x, std::round(p.x));
    EXPECT_EQ(p.y, std::round(p.y));
    EXPECT_EQ(p.z, std::round(p.z));
  }
  EXPECT_EQ(t.localPosition(), Vector3::zero());
}

TEST_F(TransformTweensTest, ShakeStrengthFadesOutUnlessAskedNotTo) {
  // Keyframes every fifth of the time: four swings, then home.
  auto swings = [&](bool fadeOut) {
    // A new object for each call starts at the origin, so its distance from there is the size of
    // the swing.
    SceneObject& o = engine->CreateObject("shaken");
    TweenShake(tweener(), o.transform(), 1.0f,
               {.strength = {1, 1, 0}, .vibrato = 4, .randomness = 0, .fadeOut = fadeOut});
    std::vector<float> sizes;
    for (int i = 0; i < 5; ++i) {
      // Four swings and the return make five equal parts of 1 s, so each step lands on a keyframe,
      // where the swing is at its full size.
      engine->Step(0.2);
      sizes.push_back(o.transform().localPosition().magnitude());
    }
    return sizes;
  };
  const std::vector<float> steady = swings(false);
  ASSERT_GT(steady[0], 0.1f);
  for (int i = 1; i < 4; ++i) EXPECT_NEAR(steady[i], steady[0], 1e-4f) << "swing " << i;
  EXPECT_EQ(steady[4], 0.0f);
  const std::vector<float> fading = swings(true);
  for (int i = 1; i < 4; ++i) {
    // The swings shrink evenly to 1, 0.75, 0.5 and 0.25 of the first one.
    EXPECT_NEAR(fading[i], fading[0] * (4 - i) / 4.0f, 1e-4f) << "swing " << i;
  }
  EXPECT_EQ(fading[4], 0.0f);
}

TEST_F(TransformTweensTest, PunchSwingsAlongItsDirectionAndSettlesAtTheStart) {
  t.SetLocalPosition({1, 1, 1});
  TweenPunch(tweener(), t, {0, 2, 0}, 1.0f, {.vibrato = 4, .elasticity = 0.5f});
  std::vector<float> ys;
  for (int i = 0; i < 5; ++i) {
    engine->Step(0.2);
    // The plain decay gives 2, 1.5, 1 and 0.5. The second and fourth swing go backwards and are
    // halved by the elasticity, to -0.75 and -0.25.
    ys.push_back(t.localPosition().y - 1.0f);
    EXPECT_EQ(t.localPosition().x, 1.0f);
  }
  // Swings of 2, -0.75, 1, -0.25 (decaying, back swings scaled by the elasticity), then home.
  EXPECT_THAT(ys, ::testing::ElementsAre(
                      ::testing::FloatNear(2, 1e-4f), ::testing::FloatNear(-0.75f, 1e-4f),
                      ::testing::FloatNear(1, 1e-4f), ::testing::FloatNear(-0.25f, 1e-4f), 0.0f));
}

}  // namespace
}  // namespace engine::testing
