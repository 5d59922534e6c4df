/*
 * Drives an engine frame by frame and compares the order in which component hooks fire with an
 * exact list. Recorders append "label.Hook" to a shared journal, which a test clears between steps
 * so that each expectation covers one stretch of time. Creating, enabling and activating act at
 * once, while destruction is carried out at the end of the frame. Later tests count fixed steps
 * for given frame times, compare the engine's clocks, and place frame hooks among the component
 * hooks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/engine.h"
#include "recorder.h"
#include "support/case_names.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr double kFrame = 0.02;  // exactly one fixed step per frame

class LifecycleTest : public ::testing::Test {
 protected:
  // Declared before the engine: the engine's shutdown still writes into them.
  std::vector<std::string> journal;
  std::vector<std::string> exceptions;
  TestEngine engine;
};

TEST_F(LifecycleTest, RunsHooksInFrameOrder) {
  SceneObject& o = engine->CreateObject("a");
  AddRecorder(o, journal, "a");
  // No Step has run yet: on an active object both hooks fire while the component is being added.
  EXPECT_THAT(journal, ElementsAre("a.Awake", "a.OnEnable"));
  journal.clear();

  engine->Step(kFrame);
  EXPECT_THAT(journal, ElementsAre("a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"));
  journal.clear();

  // Destroy only marks the object here, and the next step's end removes it.
  engine->Destroy(o);
  engine->Step(kFrame);
  // Still updated in the frame of its destruction, destroyed at the frame's end.
  EXPECT_THAT(journal, ElementsAre("a.FixedUpdate", "a.Update", "a.LateUpdate", "a.OnDisable",
                                   "a.OnDestroy"));
  journal.clear();
  engine->Step(kFrame);
  EXPECT_THAT(journal, IsEmpty());
  EXPECT_EQ(engine->Find("a"), nullptr);
}

TEST_F(LifecycleTest, ObjectCreatedDuringUpdateStartsNextFrame) {
  SceneObject& spawner = engine->CreateObject("spawner");
  Recorder& r = AddRecorder(spawner, journal, "s");
  r.onUpdate = [&](Recorder& self) {
    self.onUpdate = nullptr;
    AddRecorder(engine->CreateObject("child"), journal, "c");
  };
  // The child wakes inside the spawner's Update, yet gets no LateUpdate in this frame because it
  // has not had its Start.
  engine->Step(kFrame);
  EXPECT_THAT(journal, ElementsAre("s.Awake", "s.OnEnable", "s.Start", "s.FixedUpdate", "s.Update",
                                   "c.Awake", "c.OnEnable", "s.LateUpdate"));
  journal.clear();
  engine->Step(kFrame);
  // Start comes before the first FixedUpdate of the frame. Each phase then goes over all objects,
  // in creation order, before the next phase begins.
  EXPECT_THAT(journal, ElementsAre("c.Start", "s.FixedUpdate", "c.FixedUpdate", "s.Update",
                                   "c.Update", "s.LateUpdate", "c.LateUpdate"));
}

TEST_F(LifecycleTest, ObjectDestroyedDuringUpdateFinishesTheFrame) {
  SceneObject& victim = engine->CreateObject("victim");
  AddRecorder(victim, journal, "v");
  Recorder& killer = AddRecorder(engine->CreateObject("killer"), journal, "k");
  engine->Step(kFrame);
  journal.clear();
  // The victim was created first, so its Update has already run when the killer acts. Its
  // LateUpdate afterwards shows that a marked object still takes part in the rest of the frame.
  killer.onUpdate = [&](Recorder&) {
    engine->Destroy(victim);
    engine->Destroy(victim);  // a second call is harmless
  };
  engine->Step(kFrame);
  EXPECT_THAT(journal, ElementsAre("v.FixedUpdate", "k.FixedUpdate", "v.Update", "k.Update",
                                   "v.LateUpdate", "k.LateUpdate", "v.OnDisable", "v.OnDestroy"));
}

TEST_F(LifecycleTest, AwakeWaitsForActivationAndEnableFollowsTheFlags) {
  SceneObject& parent = engine->CreateObject("parent");
  SceneObject& child = engine->CreateObject("child", &parent.transform());
  parent.SetActive(false);
  Recorder& r = child.AddComponent<Recorder>();
  // Journal and label can be set after AddComponent because the parent is inactive and Awake has
  // not run yet.
  r.journal = &journal;
  r.label = "c";
  engine->Step(kFrame);
  EXPECT_THAT(journal, IsEmpty());
  EXPECT_FALSE(child.activeInHierarchy());

  parent.SetActive(true);
  EXPECT_THAT(journal, ElementsAre("c.Awake", "c.OnEnable"));
  journal.clear();

  // Disabled before its first frame, so Start is put off until the first step after it is enabled
  // again.
  r.SetEnabled(false);
  engine->Step(kFrame);  // a disabled component neither starts nor updates
  r.SetEnabled(true);
  engine->Step(kFrame);
  // Switching the parent off and on repeats OnDisable and OnEnable, but neither Awake nor Start.
  parent.SetActive(false);
  parent.SetActive(true);
  EXPECT_THAT(journal, ElementsAre("c.OnDisable", "c.OnEnable", "c.Start", "c.FixedUpdate",
                                   "c.Update", "c.LateUpdate", "c.OnDisable", "c.OnEnable"));
}

TEST_F(LifecycleTest, DestroyingAParentTakesItsChildrenAndIdsGoStale) {
  SceneObject& parent = engine->CreateObject("parent");
  SceneObject& child = engine->CreateObject("child", &parent.transform());
  AddRecorder(child, journal, "c");
  // The ids are taken now because the step below frees the objects and leaves these references
  // dangling.
  const int parentId = parent.instanceId();
  const int childId = child.instanceId();
  const int componentId = child.components()[0]->instanceId();
  engine->Destroy(child);
  // The parent's destruction would take the child as well, and the child is already marked. The
  // count at the end shows that OnDestroy still runs only once.
  engine->Destroy(parent);
  // The mark can be seen at once, while the object still exists.
  EXPECT_TRUE(child.destroyed());
  engine->Step(kFrame);
  EXPECT_EQ(engine->ObjectById(parentId), nullptr);
  EXPECT_EQ(engine->ObjectById(childId), nullptr);
  EXPECT_EQ(engine->ComponentById(componentId), nullptr);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "c.OnDestroy"), 1);
}

TEST_F(LifecycleTest, DestroyingOneComponentKeepsTheObject) {
  SceneObject& o = engine->CreateObject("o");
  Recorder& a = AddRecorder(o, journal, "a");
  AddRecorder(o, journal, "b");
  engine->Step(kFrame);
  journal.clear();
  engine->Destroy(a);
  engine->Step(kFrame);
  EXPECT_THAT(journal, ElementsAre("a.FixedUpdate", "b.FixedUpdate", "a.Update", "b.Update",
                                   "a.LateUpdate", "b.LateUpdate", "a.OnDisable", "a.OnDestroy"));
  // The dead component leaves the object's list, and "b" remains.
  EXPECT_EQ(o.components().size(), 1u);
}

class Throwing : public Component {
 public:
  void Update() override { throw std::runtime_error("boom"); }
};

TEST_F(LifecycleTest, AnExceptionInAHookIsLoggedAndTheFrameGoesOn) {
  engine->log().AddReceiver([&](const std::string& m, const std::string&, LogLevel level) {
    if (level == LogLevel::Exception) exceptions.push_back(m);
  });
  engine->CreateObject("bad").AddComponent<Throwing>();
  // Created after "bad", so its Update comes later in the same phase and shows that the throw did
  // not end the frame.
  AddRecorder(engine->CreateObject("good"), journal, "g");
  engine->Step(kFrame);
  EXPECT_THAT(journal, ::testing::Contains("g.Update"));
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_THAT(exceptions[0], ::testing::HasSubstr("boom"));
  // The logged line also names the object whose hook threw.
  EXPECT_THAT(exceptions[0], ::testing::HasSubstr("'bad'"));
}

TEST_F(LifecycleTest, QuitRaisesEventsAtTheEndOfTheFrame) {
  Recorder& r = AddRecorder(engine->CreateObject("o"), journal, "o");
  engine->Step(kFrame);
  journal.clear();
  r.onUpdate = [&](Recorder&) { engine->application().Quit(); };
  engine->Step(kFrame);
  EXPECT_TRUE(engine->quitRequested());
  // Quit is only requested during Update. The frame runs through LateUpdate before the event is
  // raised.
  EXPECT_THAT(journal, ElementsAre("o.FixedUpdate", "o.Update", "o.LateUpdate", "o.Quit"));
  journal.clear();
  engine->SetPaused(true);
  engine->Shutdown();
  // Shutdown disables and destroys what is left, without raising Quit a second time.
  EXPECT_THAT(journal, ElementsAre("o.Pause", "o.OnDisable", "o.OnDestroy"));
}

struct FixedCase {
  std::vector<double> frames;
  double timeScale;
  int expectedFixedSteps;
  // GoogleTest finds this by argument-dependent lookup and uses it to print a case.
  friend void PrintTo(const FixedCase& c, std::ostream* os) {
    *os << c.frames.size() << " frames from " << c.frames.front() << " s at scale " << c.timeScale;
  }
};

class FixedStepTest : public ::testing::TestWithParam<FixedCase> {};

class FixedCounter : public Component {
 public:
  int count = 0;
  void FixedUpdate() override { ++count; }
};

TEST_P(FixedStepTest, CountsFixedSteps) {
  TestEngine engine;
  engine->time().SetTimeScale(GetParam().timeScale);
  FixedCounter& counter = engine->CreateObject("o").AddComponent<FixedCounter>();
  // Time left over from one frame is carried into the next, so the whole list is played before
  // counting.
  for (double dt : GetParam().frames) engine->Step(dt);
  EXPECT_EQ(counter.count, GetParam().expectedFixedSteps);
}

// At 0.02 s a step, one frame of 0.05 gives 2 steps and leaves 0.01, and a second makes 0.1 in
// all, hence 5. A frame of 1.0 is cut to 1/3, and 0.333 / 0.02 = 16.7 gives 16. At scale 0.5 a
// frame of 0.04 is 0.02 of game time, so 1.
INSTANTIATE_TEST_SUITE_P(
    Frames, FixedStepTest,
    ::testing::Values(FixedCase{{0.02}, 1.0, 1}, FixedCase{{0.01}, 1.0, 0},
                      FixedCase{{0.01, 0.01}, 1.0, 1}, FixedCase{{0.05}, 1.0, 2},
                      FixedCase{{0.05, 0.05}, 1.0, 5},
                      FixedCase{
                          {1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 60}, 1.0, 5},
                      FixedCase{{1.0}, 1.0, 16},       // capped at a third of a second
                      FixedCase{{0.04}, 0.5, 1},       // scaled game time
                      FixedCase{{0.02, 0.02}, 0.0, 0}  // frozen
                      ),
    engine::testing::PrintedCaseName());

TEST(TimeTest, GameUnscaledAndRealTimeAreKeptApart) {
  TestEngine engine;
  engine->time().SetTimeScale(0.5);
  engine->Step(0.1);
  engine->Step(1.0);  // capped for game and unscaled time, not for real time
  const Time& t = engine->time();
  // The cap comes before the scale: 0.1 * 0.5 = 0.05, then 1/3 * 0.5. Real time adds the full 0.1
  // + 1.0.
  EXPECT_NEAR(t.time(), 0.05 + 0.5 / 3, 1e-9);
  EXPECT_NEAR(t.unscaledTime(), 0.1 + 1.0 / 3, 1e-9);
  EXPECT_NEAR(t.realtimeSinceStartup(), 1.1, 1e-9);
  EXPECT_EQ(t.frameCount(), 2);
  // A negative scale is refused and the old one stays.
  EXPECT_FALSE(engine->time().SetTimeScale(-1.0));
  EXPECT_EQ(t.timeScale(), 0.5);
}

}  // namespace
}  // namespace engine::testing

namespace engine::testing {
namespace {

TEST(FrameHooksTest, PhasesRunInFrameOrderAndHooksMayRemoveThemselves) {
  std::vector<std::string> journal;
  TestEngine engine;
  AddRecorder(engine->CreateObject("o"), journal, "o");
  // Hooks are added out of frame order on purpose: the phase decides when each runs, not the order
  // of adding.
  engine->AddHook(FramePhase::Draw, [&] { journal.push_back("draw"); });
  engine->AddHook(FramePhase::Completions, [&] { journal.push_back("completions"); });
  engine->AddHook(FramePhase::Physics, [&] { journal.push_back("physics"); });
  engine->AddHook(FramePhase::Update, [&] { journal.push_back("update"); });
  Engine::HookId input = 0;
  // The lambda reads `input` by reference when it runs, by which time the id has been assigned.
  input = engine->AddHook(FramePhase::Input, [&] {
    journal.push_back("input");
    engine->RemoveHook(input);
  });
  journal.clear();
  // 0.04 s is two fixed steps, and the physics hook follows each of them.
  engine->Step(0.04);
  EXPECT_THAT(journal,
              ElementsAre("input", "o.Start", "o.FixedUpdate", "physics", "o.FixedUpdate",
                          "physics", "completions", "o.Update", "update", "o.LateUpdate", "draw"));
  journal.clear();
  // A frame of zero length has no fixed step, so no physics either, but the other phases still
  // run. "input" is missing because its hook removed itself.
  engine->Step(0.0);
  EXPECT_THAT(journal, ElementsAre("completions", "o.Update", "update", "o.LateUpdate", "draw"));
}

}  // namespace
}  // namespace engine::testing
