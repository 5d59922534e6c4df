/*
 * Injects mouse and touch events and checks what the input service reports frame by frame.
 * Injected events wait until the next Step samples them; the state then holds until the following
 * one, so the tests alternate between injecting, stepping and reading. The first touching finger
 * also drives the mouse pointer and its button. The last test joins input to rendering and physics
 * by casting a ray from the camera through the pointer into the scene.
 */
#include "platform/input/input.h"

#include <gtest/gtest.h>

#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

// Down and up mark changes that last a single frame, while held is the state at the end of the
// frame.
struct ButtonState {
  bool down, held, up;
};

// Asks for the same button by index 0 and by the name "Fire1", so the two ways of reading it can't
// drift apart.
void ExpectButton(const Input& input, ButtonState s, int frame) {
  EXPECT_EQ(input.GetMouseButtonDown(0), s.down) << "frame " << frame;
  EXPECT_EQ(input.GetMouseButton(0), s.held) << "frame " << frame;
  EXPECT_EQ(input.GetMouseButtonUp(0), s.up) << "frame " << frame;
  EXPECT_EQ(input.GetButtonDown("Fire1"), s.down) << "frame " << frame;
  EXPECT_EQ(input.GetButton("Fire1"), s.held) << "frame " << frame;
  EXPECT_EQ(input.GetButtonUp("Fire1"), s.up) << "frame " << frame;
}

TEST(InputTest, InjectedPressesShowInTheFrameAfterAndLastOneFrame) {
  TestEngine test;
  Input& input = test->Service<Input>();
  input.PressAt({100, 200});
  ExpectButton(input, {false, false, false}, 0);  // not sampled yet
  test->Step(0.016);
  ExpectButton(input, {true, true, false}, 1);
  EXPECT_EQ(input.mousePosition(), (Vector2{100, 200}));
  test->Step(0.016);
  ExpectButton(input, {false, true, false}, 2);
  input.ReleaseAt({110, 210});
  test->Step(0.016);
  ExpectButton(input, {false, false, true}, 3);
  EXPECT_EQ(input.mousePosition(), (Vector2{110, 210}));
  test->Step(0.016);
  ExpectButton(input, {false, false, false}, 4);

  // A press and its release between two frames: both in the same frame.
  input.PressAt({5, 5});
  // Both changes are reported, but held is false because the button is up again by the time of the
  // sample.
  input.ReleaseAt({5, 5});
  test->Step(0.016);
  ExpectButton(input, {true, false, true}, 5);
  EXPECT_FALSE(input.GetMouseButtonDown(1));
  EXPECT_FALSE(input.GetMouseButtonDown(7));
}

TEST(InputTest, UnknownButtonNamesAreReportedOnce) {
  TestEngine test;
  std::vector<std::string> errors;
  test->log().AddReceiver([&](const std::string& m, const std::string&, LogLevel level) {
    if (level == LogLevel::Error) errors.push_back(m);
  });
  Input& input = test->Service<Input>();
  // A button really is down during the queries, so false means that the unknown name matches
  // nothing.
  input.PressAt({1, 1});
  test->Step(0.016);
  EXPECT_FALSE(input.GetButtonDown("Jump"));
  EXPECT_FALSE(input.GetButton("Jump"));
  // Two different queries for the same name share one report, which keeps code that asks in each
  // frame from flooding the log.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "input button 'Jump' is not set up");
}

TEST(InputTest, TouchesGoThroughTheirPhasesAndDriveThePointer) {
  TestEngine test;
  Input& input = test->Service<Input>();
  // One row per frame: what to inject before the step and what to expect after it. The fields
  // ending in 0 describe the touch at index 0, which is not always the same finger.
  struct Frame {
    std::function<void()> inject;
    int count;
    TouchPhase phase0;
    Vector2 position0;
    Vector2 delta0;
    ButtonState button;
  };
  const Frame frames[] = {
      {[&] {
         input.TouchBegin(3, {10, 10});
       },
       1,
       TouchPhase::Began,
       {10, 10},
       {},
       {true, true, false}},
      {[] {}, 1, TouchPhase::Stationary, {10, 10}, {}, {false, true, false}},
      {[&] {
         // Two moves within a frame merge into one: the delta runs from the last sampled position,
         // (20,14) minus (10,10), giving (10,4).
         input.TouchMove(3, {15, 12});
         input.TouchMove(3, {20, 14});
         input.TouchBegin(4, {500, 500});  // a second finger does not drive the pointer
       },
       2,
       TouchPhase::Moved,
       {20, 14},
       {10, 4},
       {false, true, false}},
      {[&] {
         // The lifted finger is still listed for this one frame, and the end position counts as
         // movement: 21 minus 20 gives a delta of (1,0).
         input.TouchEnd(3, {21, 14});
       },
       2,
       TouchPhase::Ended,
       {21, 14},
       {1, 0},
       {false, false, true}},
      {[&] {
         // Finger 3 is gone by now, so moving it has no effect. Finger 4 slips down to index 0,
         // hence the position (500,500).
         input.TouchMove(3, {0, 0});
       },
       1,
       TouchPhase::Stationary,
       {500, 500},
       {},
       {false, false, false}},
      {[&] { input.TouchCancel(4); },
       1,
       TouchPhase::Canceled,
       {500, 500},
       {},
       {false, false, false}},
      {[] {}, 0, TouchPhase::Began, {}, {}, {false, false, false}},
  };
  int n = 0;
  for (const Frame& f : frames) {
    f.inject();
    test->Step(0.016);
    ++n;
    ASSERT_EQ(input.touchCount(), f.count) << "frame " << n;
    ExpectButton(input, f.button, n);
    // With no touches there is nothing at index 0 to compare; the phase in that row only fills the
    // field.
    if (f.count == 0) continue;
    const Touch t = input.GetTouch(0);
    EXPECT_EQ(t.phase, f.phase0) << "frame " << n;
    EXPECT_EQ(t.position, f.position0) << "frame " << n;
    EXPECT_EQ(t.deltaPosition, f.delta0) << "frame " << n;
  }
  // Finger 4 did not take over the pointer, even while it was the only one left.
  EXPECT_EQ(input.mousePosition(), (Vector2{21, 14}));  // where the pointer finger ended
  EXPECT_FALSE(input.FindTouch(3).has_value());
  EXPECT_EQ(input.GetTouch(5).fingerId, 0);  // out of range: a default touch
}

TEST(InputTest, TheMainCameraRayThroughThePointerHitsWhatIsUnderIt) {
  EngineConfig config;
  config.layers = {{8, "TouchClickArea"}};
  TestEngine test(config);
  test->screen().SetSize(1000, 1000);
  SceneObject& cam = test->CreateObject("Camera");
  ASSERT_TRUE(cam.SetTag("MainCamera"));
  cam.AddComponent<Camera>();
  cam.transform().SetPosition({0, 10, 0});
  cam.transform().SetRotation(Quaternion::Euler(90, 0, 0));  // looking straight down

  SceneObject& area = test->CreateObject("Area");
  area.SetLayer(test->NameToLayer("TouchClickArea"));
  area.transform().SetPosition({3, 0, 0});
  // The box is 0.2 high and centred at height 0, so its top is at 0.1, where the ray from above
  // must hit. It spans x from 2 to 4 and leaves the middle of the screen free.
  area.AddComponent<BoxCollider>().SetSize({2, 0.2f, 2});
  SceneObject& table = test->CreateObject("Table");
  table.AddComponent<BoxCollider>().SetSize({20, 0.1f, 20});

  Input& input = test->Service<Input>();
  PhysicsWorld& world = test->Service<PhysicsWorld>();
  // Layer 8 becomes bit 8, a mask of 256, which filters out the table.
  const int mask = 1 << test->NameToLayer("TouchClickArea");
  // The middle of the screen is straight below the camera; the area lies to the right.
  const Camera* main = Camera::main(*test);
  ASSERT_NE(main, nullptr);
  // Projecting a point on the area's top gives its pixel position without the test having to know
  // the camera's field of view.
  const Vector3 onScreen = main->WorldToScreenPoint({3, 0.1f, 0});
  struct Case {
    Vector2 screen;
    bool hitsArea;
  };
  const Case cases[] = {{{onScreen.x, onScreen.y}, true}, {{500, 500}, false}};
  for (const Case& c : cases) {
    input.PressAt(c.screen);
    test->Step(0.016);
    ASSERT_TRUE(input.GetButtonDown("Fire1"));
    const std::optional<Ray> ray = input.MainCameraRay(input.mousePosition());
    ASSERT_TRUE(ray.has_value());
    const auto hit = world.Raycast(*ray, 40.0f, mask);
    EXPECT_EQ(hit.has_value(), c.hitsArea);
    if (hit) {
      EXPECT_EQ(&hit->collider->sceneObject(), &area);
      EXPECT_NEAR(hit->point.x, 3.0f, 0.01f);
      EXPECT_NEAR(hit->point.y, 0.1f, 0.01f);
    }
    // Without the mask the table is under the middle of the screen.
    EXPECT_TRUE(world.Raycast(*ray, 40.0f).has_value());
    // Without the release and its frame, the next press would find the button already held and
    // show no new down change.
    input.ReleaseAt(c.screen);
    test->Step(0.016);
  }

  // A disabled camera no longer serves as the main one, so there is no ray at all instead of one
  // from a stale view.
  cam.GetComponent<Camera>()->SetEnabled(false);
  EXPECT_FALSE(input.MainCameraRay({500, 500}).has_value());
}

}  // namespace
}  // namespace engine::testing
