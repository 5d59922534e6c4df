/*
 * Exercises an animator component's named parameters, its clip lookup and how it is copied, on a
 * live engine. The fixture registers the platform classes before each test body runs and collects
 * the engine's warnings in a vector. A refused write can thus be checked both by the value that
 * stays and by the message it leaves.
 */
#include "platform/render/animator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/platform_classes.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPlatformClasses(engine->classes());
    // The receiver captures this fixture, so it is removed in TearDown, before the vector it
    // writes to is destroyed.
    receiver_ =
        engine->log().AddReceiver([this](const std::string& m, const std::string&, LogLevel level) {
          if (level == LogLevel::Warning) warnings.push_back(m);
        });
  }
  void TearDown() override { engine->log().RemoveReceiver(receiver_); }
  TestEngine engine;
  std::vector<std::string> warnings;

 private:
  int receiver_ = 0;
};

TEST_F(AnimatorTest, ParametersAreCreatedOnSetAndKeepTheirKind) {
  auto& animator = engine->CreateObject("pusher").AddComponent<Animator>();
  EXPECT_FALSE(animator.GetBool("open"));
  EXPECT_FALSE(animator.HasParameter("open"));
  animator.SetBool("open", true);
  animator.SetInteger("coins", 12);
  animator.SetFloat("speed", 1.5f);
  animator.SetTrigger("win");
  EXPECT_TRUE(animator.GetBool("open"));
  EXPECT_EQ(animator.GetInteger("coins"), 12);
  EXPECT_FLOAT_EQ(animator.GetFloat("speed"), 1.5f);
  EXPECT_TRUE(animator.GetBool("win"));  // triggers stay set until reset
  animator.ResetTrigger("win");
  EXPECT_FALSE(animator.GetBool("win"));
  EXPECT_TRUE(warnings.empty());

  animator.SetInteger("open", 3);  // a bool: refused
  EXPECT_TRUE(animator.GetBool("open"));
  EXPECT_EQ(animator.GetInteger("open"), 0);
  // Reading a parameter as the wrong kind gives zero and adds no warning: the single message below
  // comes from the refused write alone.
  EXPECT_EQ(animator.GetFloat("coins"), 0.0f);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], ::testing::HasSubstr("parameter 'open' is of kind bool, not integer"));
}

TEST_F(AnimatorTest, ClipLengthsByNameAndPlayRecordsTheState) {
  auto& animator = engine->CreateObject("pusher").AddComponent<Animator>();
  auto clip = [](std::string name, float length) {
    auto c = std::make_shared<AnimationClip>();
    c->SetName(std::move(name));
    c->length = length;
    return c;
  };
  // The null entry sits before both "Win" clips, so the lookup has to step over it to find 1.25;
  // list order then decides against 9.
  animator.clips = {clip("Idle", 2.0f), nullptr, clip("Win", 1.25f), clip("Win", 9.0f)};
  EXPECT_FLOAT_EQ(animator.GetClipLength("Idle"), 2.0f);
  EXPECT_FLOAT_EQ(animator.GetClipLength("Win"), 1.25f);  // the first with the name
  // A missing clip gives -1, which cannot be confused with a clip of length 0.
  EXPECT_FLOAT_EQ(animator.GetClipLength("Lose"), -1.0f);
  EXPECT_EQ(animator.stateName(), "");
  animator.Play("Win");
  EXPECT_EQ(animator.stateName(), "Win");
}

TEST_F(AnimatorTest, CopiesShareClipsButNotParameters) {
  std::unique_ptr<SceneObject> tmpl = engine->CreateTemplate("pusher");
  auto& animator = tmpl->AddComponent<Animator>();
  animator.clips = {std::make_shared<AnimationClip>()};
  animator.speed = 2.0f;
  animator.SetBool("open", true);
  auto* copy = engine->Instantiate(*tmpl).GetComponent<Animator>();
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->clips.size(), 1u);
  // Comparing shared pointers compares addresses, so this proves the clip itself is shared, not
  // duplicated.
  EXPECT_EQ(copy->clips[0], animator.clips[0]);
  EXPECT_FLOAT_EQ(copy->speed, 2.0f);
  EXPECT_FALSE(copy->HasParameter("open"));
}

}  // namespace
}  // namespace engine::testing
