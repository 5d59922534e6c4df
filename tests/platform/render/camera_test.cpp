/*
 * Checks how a camera is chosen as the main one, how its viewport maps to pixels, and how world
 * points and screen points convert into each other. The fixed projections have results worked out
 * by hand, while the parameterised rays go from world to screen and back, so the two directions
 * must agree. The expected pixel numbers depend on the screen size set in the fixture.
 */
#include "platform/render/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/platform_classes.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPlatformClasses(engine->classes());
    // This size gives a full-screen camera an aspect of 2 and its centre at (500, 250), which the
    // projection tests count on.
    ASSERT_TRUE(engine->screen().SetSize(1000, 500));
  }
  Camera& MakeCamera(const char* name, bool tagged) {
    SceneObject& object = engine->CreateObject(name);
    if (tagged) {
      // An ASSERT macro returns without a value, which this function cannot do because it returns
      // a reference; hence EXPECT.
      EXPECT_TRUE(object.SetTag("MainCamera"));
    }
    return object.AddComponent<Camera>();
  }
  TestEngine engine;
};

TEST_F(CameraTest, MainIsTheFirstEnabledCameraOnAnActiveTaggedObject) {
  EXPECT_EQ(Camera::main(*engine), nullptr);
  MakeCamera("untagged", false);
  EXPECT_EQ(Camera::main(*engine), nullptr);
  Camera& inactive = MakeCamera("inactive", true);
  inactive.sceneObject().SetActive(false);
  Camera& disabled = MakeCamera("disabled", true);
  disabled.SetEnabled(false);
  Camera& wanted = MakeCamera("wanted", true);
  MakeCamera("later", true);
  EXPECT_EQ(Camera::main(*engine), &wanted);
  // This camera was created before the wanted one, so enabling it again puts it first: creation
  // order decides, not the order of enabling.
  disabled.SetEnabled(true);
  EXPECT_EQ(Camera::main(*engine), &disabled);
}

TEST_F(CameraTest, PixelRectFollowsTheScreenAndStaysOnIt) {
  Camera& camera = MakeCamera("cam", true);
  EXPECT_EQ(camera.pixelRect(), (Rect{0, 0, 1000, 500}));
  camera.rect = {0.5f, 0.0f, 0.5f, 1.0f};
  EXPECT_EQ(camera.pixelRect(), (Rect{500, 0, 500, 500}));
  EXPECT_FLOAT_EQ(camera.aspectRatio(), 1.0f);
  // The rect is cut to the screen: x runs from 0.75 to 1.75 and keeps 0.75 to 1, which is 250
  // pixels; y runs from -0.5 to 0.5 and keeps 0 to 0.5, also 250.
  camera.rect = {0.75f, -0.5f, 1.0f, 1.0f};
  EXPECT_EQ(camera.pixelRect(), (Rect{750, 0, 250, 250}));
}

TEST_F(CameraTest, KnownProjections) {
  Camera& camera = MakeCamera("cam", true);
  camera.fieldOfView = 90.0f;  // at distance d the view is 2d high and 4d wide (aspect 2)
  auto near = [](Vector3 a, Vector3 b) { return Vector3::Distance(a, b) < 1e-3f; };
  EXPECT_PRED2(near, camera.WorldToScreenPoint({0, 0, 5}), (Vector3{500, 250, 5}));
  // At depth 1 the view reaches 2 to the side and 1 up, so this point lands on the top right
  // corner; y grows upwards from the bottom of the screen.
  EXPECT_PRED2(near, camera.WorldToScreenPoint({2, 1, 1}), (Vector3{1000, 500, 1}));
  EXPECT_PRED2(near, camera.WorldToScreenPoint({-4, -2, 2}), (Vector3{0, 0, 2}));

  // Turned right by 90 degrees, the camera looks along +x.
  camera.transform().SetLocalPosition({10, 0, 0});
  camera.transform().SetLocalEulerAngles({0, 90, 0});
  EXPECT_PRED2(near, camera.WorldToScreenPoint({13, 0, 0}), (Vector3{500, 250, 3}));
  EXPECT_LT(camera.WorldToScreenPoint({8, 0, 0}).z, 0.0f);  // behind

  camera.orthographic = true;
  camera.orthographicSize = 2.0f;  // 4 high, 8 wide
  camera.transform().SetLocalEulerAngles({0, 0, 0});
  // Relative to the camera the point is 2 right of a half width of 4, and 1 up of a half height of
  // 2: 500 + 250 and 250 + 125. Depth 7 does not scale it.
  EXPECT_PRED2(near, camera.WorldToScreenPoint({12, 1, 7}), (Vector3{750, 375, 7}));
}

struct RayCase {
  const char* name;
  bool orthographic;
  Vector3 position;
  Vector3 euler;
  Vector3 point;  // a world point in view
};

class CameraRays : public CameraTest, public ::testing::WithParamInterface<RayCase> {};

TEST_P(CameraRays, ScreenPointRaysMapBackToTheirScreenPoint) {
  const RayCase& c = GetParam();
  Camera& camera = MakeCamera("cam", true);
  camera.orthographic = c.orthographic;
  camera.fieldOfView = 50.0f;
  camera.transform().SetLocalPosition(c.position);
  camera.transform().SetLocalEulerAngles(c.euler);

  const Vector3 screen = camera.WorldToScreenPoint(c.point);
  // The round trip only makes sense for a point in front of the camera.
  ASSERT_GT(screen.z, 0.0f);
  const Ray ray = camera.ScreenPointToRay({screen.x, screen.y});
  EXPECT_NEAR(ray.direction.magnitude(), 1.0f, 1e-5f);
  // The ray starts on the near plane and passes through the point.
  const Vector3 fromOrigin = c.point - ray.origin;
  // The direction has unit length, so this dot product is the distance along the ray to the spot
  // nearest the point.
  const float along = Vector3::Dot(fromOrigin, ray.direction);
  EXPECT_GT(along, 0.0f);
  EXPECT_LT(Vector3::Distance(ray.GetPoint(along), c.point), 1e-3f);
  EXPECT_NEAR(camera.WorldToScreenPoint(ray.origin).z, camera.nearClipPlane, 1e-4f);
  // Every spot along the ray must project to the same pixel, near or far; the tolerance is in
  // pixels.
  for (float d : {1.0f, 10.0f, 100.0f}) {
    const Vector3 back = camera.WorldToScreenPoint(ray.GetPoint(d));
    EXPECT_NEAR(back.x, screen.x, 0.05f) << d;
    EXPECT_NEAR(back.y, screen.y, 0.05f) << d;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CameraRays,
    ::testing::Values(RayCase{"Ahead", false, {0, 0, 0}, {0, 0, 0}, {0, 0, 10}},
                      RayCase{"OffCentre", false, {0, 0, 0}, {0, 0, 0}, {3, -2, 12}},
                      RayCase{"Turned", false, {5, 2, -4}, {20, 45, 10}, {14, -1, 6}},
                      RayCase{"Ortho", true, {0, 0, 0}, {0, 0, 0}, {4, 1, 3}},
                      RayCase{"OrthoTurned", true, {1, 1, 1}, {0, -30, 0}, {-3, 2, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraTest, DegenerateSettingsGiveFiniteResults) {
  Camera& camera = MakeCamera("cam", true);
  camera.fieldOfView = 0.0f;
  camera.rect = {0.5f, 0.5f, 0.0f, 0.0f};
  // Depth is zero here, so a plain perspective divide would give an infinity or NaN, and the zero
  // field of view adds a second degenerate scale.
  const Vector3 p = camera.WorldToScreenPoint({1, 1, 0});  // in the camera's own plane
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  // An empty pixel rect has only its centre: every screen point looks straight ahead.
  const Ray ray = camera.ScreenPointToRay({900.0f, 3.0f});
  EXPECT_LT(Vector3::Distance(ray.direction, Vector3::forward()), 1e-6f);
}

}  // namespace
}  // namespace engine::testing
