// The components that move the game from scene to scene: the launch screen and the scene loader.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot/lauch_screen.h"
#include "boot/scene_loader.h"
#include "platform/core/scene_manager.h"
#include "scene_files.h"
#include "support/case_names.h"
#include "support/test_engine.h"

namespace {

using boot_testing::WriteScene;
using engine::testing::TestEngine;

// Gives each test a build list of two scenes and collects the messages above plain information, so
// that a test can require silence or one exact complaint.
class SceneFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& dir = engine.dir.path();
    // Each scene holds one object with a name of its own; finding that object shows that the scene
    // is live.
    engine->scenes().SetBuildList({WriteScene(dir, "SceneLoading", {"LoadingMarker"}),
                                   WriteScene(dir, "SceneMain", {"MainMarker"})});
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, engine::LogLevel level) {
          if (level != engine::LogLevel::Info) problems.push_back(message);
        });
  }

  TestEngine engine;
  std::vector<std::string> problems;
};

struct LaunchCase {
  float totalTime;
  double frameTime;
  // The frame in which the loading scene goes live; the launch screen starts in frame 1.
  int liveFrame;
};

// GoogleTest finds this function by its name and argument types when it prints a case.
void PrintTo(const LaunchCase& c, std::ostream* os) {
  *os << c.totalTime << " s shown in frames of " << c.frameTime << " s";
}

class LaunchScreenTiming : public SceneFlowTest,
                           public ::testing::WithParamInterface<LaunchCase> {};

// With 1 s in frames of 0.25 s the wait begins in frame 1 and is over four frames later, in frame
// 5, so the scene is live in frame 6. With 0 s it is over in frame 1 and the scene is live in
// frame 2.
TEST_P(LaunchScreenTiming, TheLoadingSceneGoesLiveNoSoonerThanTheTotalTime) {
  const LaunchCase c = GetParam();
  LauchScreen& launch = engine->CreateObject("Launch").AddComponent<LauchScreen>();
  launch.totalTime = c.totalTime;
  std::shared_ptr<engine::SceneLoadOperation> operation;
  for (int frame = 1; frame <= c.liveFrame; ++frame) {
    // Checked ahead of every step, the last one included, so going live a frame early fails here
    // and a frame late fails after the loop.
    EXPECT_EQ(engine->Find("LoadingMarker"), nullptr) << "before frame " << frame;
    engine->Step(c.frameTime);
    if (frame == 1) {
      // Copied while the launch screen is known to exist; the shared pointer lets the checks after
      // the loop read the operation without going through `launch`.
      operation = launch.operation;
      ASSERT_NE(operation, nullptr);
    }
  }
  EXPECT_NE(engine->Find("LoadingMarker"), nullptr);
  EXPECT_TRUE(operation->isDone());
  EXPECT_EQ(engine->scenes().activeSceneName(), "SceneLoading");
  EXPECT_THAT(problems, ::testing::IsEmpty());
}

// Started at the game time of frame 1, a wait of totalTime ends in the first frame at or past
// that time plus totalTime, and the scene goes live in the next frame's load phase.
INSTANTIATE_TEST_SUITE_P(Cases, LaunchScreenTiming,
                         ::testing::Values(LaunchCase{0.0f, 0.25, 2}, LaunchCase{1.0f, 0.25, 6},
                                           LaunchCase{0.5f, 0.125, 6}),
                         engine::testing::PrintedCaseName());

TEST_F(SceneFlowTest, TheLaunchScreenHoldsTheLoadWhileItShows) {
  LauchScreen& launch = engine->CreateObject("Launch").AddComponent<LauchScreen>();
  launch.totalTime = 1.0f;
  // Two steps put the game only 0.25 s past the start of the 1 s wait, so the load must still be
  // held.
  engine->Step(0.25);
  engine->Step(0.25);
  ASSERT_NE(launch.operation, nullptr);
  EXPECT_FALSE(launch.operation->allowSceneActivation());
  EXPECT_FALSE(launch.operation->isDone());
  // A load that may not yet activate its scene stops at 0.9; the rest comes with activation.
  EXPECT_FLOAT_EQ(launch.operation->progress(), 0.9f);
}

TEST_F(SceneFlowTest, TheSceneLoaderAddsItsSceneAndMakesItActive) {
  engine->scenes().LoadScene("SceneLoading");
  SceneLoader& loader = engine->CreateObject("Loader").AddComponent<SceneLoader>();
  // The fields are set after the component is added but before the step, in which the loader acts
  // on them.
  loader.sceneName = "SceneMain";
  loader.additive = true;
  loader.makeActive = true;
  engine->Step(0.1);
  EXPECT_EQ(engine->scenes().activeSceneName(), "SceneMain");
  // The marker of the scene loaded first is still found because the second load is additive.
  EXPECT_NE(engine->Find("LoadingMarker"), nullptr);
  EXPECT_NE(engine->Find("MainMarker"), nullptr);
  EXPECT_THAT(problems, ::testing::IsEmpty());
}

TEST_F(SceneFlowTest, TheSceneLoaderReportsAMissingOrUnknownScene) {
  for (const char* name : {"", "Nowhere"}) {
    // Emptied so that the count below belongs to this name alone. Nothing here removes the first
    // loader, so the second round also shows that it does not complain again.
    problems.clear();
    SceneLoader& loader = engine->CreateObject("Loader").AddComponent<SceneLoader>();
    loader.sceneName = name;
    engine->Step(0.1);
    ASSERT_EQ(problems.size(), 1u) << name;
    EXPECT_THAT(problems[0],
                ::testing::HasSubstr(*name ? "cannot load 'Nowhere'" : "names no scene"));
  }
  EXPECT_EQ(engine->scenes().activeSceneName(), "Untitled");
}

}  // namespace
