/*
 * Checks when a particle system plays, pauses, wraps and stops as the engine steps through frames.
 * Each system is configured on a template and then instantiated, and the tests drive it with
 * frames of a quarter second against a duration of one second. That step is exact in binary
 * floating point, so the end of the duration is hit precisely.
 */
#include "platform/render/particle_system.h"

#include <gtest/gtest.h>

#include "platform/platform_classes.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

class ParticleSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterPlatformClasses(engine->classes()); }
  ParticleSystem& Make(bool loop, bool playOnAwake, float duration) {
    // The settings are made on a template so that they are in place when the instance starts up,
    // where playOnAwake takes effect.
    std::unique_ptr<SceneObject> tmpl = engine->CreateTemplate("burst");
    auto& system = tmpl->AddComponent<ParticleSystem>();
    system.loop = loop;
    system.playOnAwake = playOnAwake;
    system.duration = duration;
    // The reference is to the instance's component; the template itself is destroyed on return.
    return *engine->Instantiate(*tmpl).GetComponent<ParticleSystem>();
  }
  void Run(int frames, double dt) {
    for (int i = 0; i < frames; ++i) engine->Step(dt);
  }
  TestEngine engine;
};

struct PlayCase {
  const char* name;
  bool loop;
  int frames;  // of 0.25 s, with a 1 s duration
  bool playing;
  float time;
};

class ParticlePlayback : public ParticleSystemTest,
                         public ::testing::WithParamInterface<PlayCase> {};

TEST_P(ParticlePlayback, AdvancesOnGameTimeAndStopsOrWrapsAtTheEnd) {
  const PlayCase& c = GetParam();
  ParticleSystem& system = Make(c.loop, true, 1.0f);
  EXPECT_TRUE(system.isPlaying());  // playOnAwake
  Run(c.frames, 0.25);
  EXPECT_EQ(system.isPlaying(), c.playing);
  // A one-shot system reaches 4 x 0.25 = 1, stops and resets to 0. A looping one keeps the
  // remainder, so five frames give 1.25 - 1 = 0.25.
  EXPECT_FLOAT_EQ(system.time(), c.time);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParticlePlayback,
                         ::testing::Values(PlayCase{"OneShotMidway", false, 3, true, 0.75f},
                                           PlayCase{"OneShotAtDuration", false, 4, false, 0.0f},
                                           PlayCase{"OneShotLongAfter", false, 9, false, 0.0f},
                                           PlayCase{"LoopAtDuration", true, 4, true, 0.0f},
                                           PlayCase{"LoopSecondCycle", true, 5, true, 0.25f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParticleSystemTest, PauseKeepsTimeAndFrozenGameTimeHoldsIt) {
  ParticleSystem& system = Make(false, true, 1.0f);
  Run(2, 0.25);
  system.Pause();
  EXPECT_FALSE(system.isPlaying());
  EXPECT_TRUE(system.paused());
  Run(4, 0.25);
  EXPECT_FLOAT_EQ(system.time(), 0.5f);

  system.Play();  // resumes where it paused
  // With a time scale of zero frames still run but game time stands still, so the system stays
  // playing at 0.5.
  ASSERT_TRUE(engine->time().SetTimeScale(0.0));
  Run(4, 0.25);
  EXPECT_TRUE(system.isPlaying());
  EXPECT_FLOAT_EQ(system.time(), 0.5f);
  ASSERT_TRUE(engine->time().SetTimeScale(1.0));
  // Half a second was left after the pause, which these two frames use up.
  Run(2, 0.25);
  EXPECT_FALSE(system.isPlaying());

  system.Play();  // a stopped system starts over
  Run(1, 0.25);
  EXPECT_FLOAT_EQ(system.time(), 0.25f);
}

TEST_F(ParticleSystemTest, WithoutPlayOnAwakeWaitsForPlayAndStopsWhenDisabled) {
  ParticleSystem& system = Make(true, false, 1.0f);
  Run(2, 0.25);
  EXPECT_FALSE(system.isPlaying());
  EXPECT_FLOAT_EQ(system.time(), 0.0f);
  system.Play();
  Run(1, 0.25);
  EXPECT_FLOAT_EQ(system.time(), 0.25f);
  // Deactivating the object resets the time to 0, whereas a pause would have kept 0.25.
  system.sceneObject().SetActive(false);
  EXPECT_FALSE(system.isPlaying());
  EXPECT_FLOAT_EQ(system.time(), 0.0f);
}

}  // namespace
}  // namespace engine::testing
