/*
 * Exercises the listener list behind UI events, then the button and canvas group behaviour built
 * on it. The event tests work on bare Event objects and fix what happens when listeners add,
 * remove or throw during a call. The button tests run in an engine whose log is captured, because
 * there a listener's failure becomes a log entry and does not reach the caller of Click. The last
 * two tests cover state that a button or object takes from the groups and objects above it.
 */
#include "platform/ui/button.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "platform/platform_classes.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/event.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(EventTest, SnapshotMakesChangesDuringInvokeCountFromTheNextCall) {
  Event<int> event;
  std::vector<std::string> calls;
  // Declared before the first listener, which captures it by reference and reads the id only when
  // invoked, after the second registration has filled it in.
  Event<int>::ListenerId second = 0;
  const auto first = event.AddListener([&](int n) {
    calls.push_back("first " + std::to_string(n));
    // Limited to the first call, so that the second one does not add yet another listener.
    if (n == 1) {
      event.RemoveListener(second);
      event.AddListener([&](int m) { calls.push_back("added " + std::to_string(m)); });
    }
  });
  second = event.AddListener([&](int n) { calls.push_back("second " + std::to_string(n)); });
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);

  event.Invoke(1);
  // The second listener still runs although the first has just removed it, and the added one
  // waits, because the call works on the list as it was at the start.
  EXPECT_THAT(calls, ElementsAre("first 1", "second 1"));
  calls.clear();
  event.Invoke(2);
  EXPECT_THAT(calls, ElementsAre("first 2", "added 2"));
  EXPECT_FALSE(event.RemoveListener(second));
  // A null listener is refused with id 0, which no real listener gets here since ids start at 1.
  EXPECT_EQ(event.AddListener(nullptr), 0);
  event.RemoveAllListeners();
  EXPECT_EQ(event.listenerCount(), 0u);
}

TEST(EventTest, AListenerCanRemoveItselfWhileRunning) {
  Event<> event;
  int runs = 0;
  Event<>::ListenerId self = 0;
  // The captured string gives the closure state of its own to read after the removal. If removing
  // destroyed the running closure, text.size() would read a dead string.
  self = event.AddListener([&, text = std::string(64, 'x')] {
    event.RemoveListener(self);
    runs += static_cast<int>(text.size());  // the listener's state is still alive here
  });
  event.Invoke();
  event.Invoke();
  // The string's 64 characters are added once: the first call removes the listener, so the second
  // finds nothing to run.
  EXPECT_EQ(runs, 64);
}

TEST(EventTest, WithoutAReporterTheFirstFailureIsRethrownAfterEveryListenerRan) {
  Event<> event;
  std::vector<int> ran;
  event.AddListener([&] {
    ran.push_back(1);
    throw std::runtime_error("first");
  });
  event.AddListener([&] {
    ran.push_back(2);
    // Throwing an int checks that failures not derived from std::exception are also held back and
    // do not stop the third listener.
    throw 42;
  });
  event.AddListener([&] { ran.push_back(3); });
  try {
    event.Invoke();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  EXPECT_THAT(ran, ElementsAre(1, 2, 3));
}

class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPlatformClasses(engine->classes());
    receiver_ =
        engine->log().AddReceiver([this](const std::string& m, const std::string&, LogLevel level) {
          if (level == LogLevel::Exception) exceptions.push_back(m);
        });
  }
  // The receiver captures this and writes to exceptions, which is destroyed before engine because
  // it is declared later. Removing it here keeps later log messages from reaching a dead vector.
  void TearDown() override { engine->log().RemoveReceiver(receiver_); }
  TestEngine engine;
  std::vector<std::string> exceptions;

 private:
  int receiver_ = 0;
};

TEST_F(ButtonTest, ListenerFailuresAreLoggedAndTheOthersStillRun) {
  SceneObject& canvas = engine->CreateObject("Canvas");
  auto& button = engine->CreateObject("Ok", &canvas.transform()).AddComponent<Button>();
  std::vector<int> ran;
  button.onClick.AddListener([&] { ran.push_back(1); });
  button.onClick.AddListener([&] {
    ran.push_back(2);
    throw std::runtime_error("boom");
  });
  button.onClick.AddListener([&] { ran.push_back(3); });
  // Click still returns true: it reports that the click was accepted, not that each listener
  // succeeded.
  EXPECT_TRUE(button.Click());
  EXPECT_THAT(ran, ElementsAre(1, 2, 3));
  ASSERT_EQ(exceptions.size(), 1u);
  // The message names the object by its path from the root, hence the Canvas parent.
  EXPECT_EQ(exceptions[0], "Button on 'Canvas/Ok': onClick listener failed: boom");
}

TEST_F(ButtonTest, ClickNeedsAnInteractableActiveEnabledButton) {
  SceneObject& panel = engine->CreateObject("panel");
  auto& group = panel.AddComponent<CanvasGroup>();
  auto& button = engine->CreateObject("Ok", &panel.transform()).AddComponent<Button>();
  int clicks = 0;
  button.onClick.AddListener([&] { ++clicks; });

  struct Step {
    const char* what;
    std::function<void()> change;
    bool clicks;
  };
  // Steps build on each other, so their order matters: each blocking change is undone before the
  // next. The last step leaves group.interactable false and disables the group, showing that a
  // disabled group no longer blocks its children.
  const Step steps[] = {
      {"ready", [] {}, true},
      {"not interactable", [&] { button.interactable = false; }, false},
      {"interactable again", [&] { button.interactable = true; }, true},
      {"disabled", [&] { button.SetEnabled(false); }, false},
      {"enabled", [&] { button.SetEnabled(true); }, true},
      {"parent inactive", [&] { panel.SetActive(false); }, false},
      {"parent active", [&] { panel.SetActive(true); }, true},
      {"group locked", [&] { group.interactable = false; }, false},
      {"group disabled", [&] { group.SetEnabled(false); }, true},
  };
  for (const Step& step : steps) {
    step.change();
    const int before = clicks;
    EXPECT_EQ(button.Click(), step.clicks) << step.what;
    EXPECT_EQ(clicks - before, step.clicks ? 1 : 0) << step.what;
  }
}

TEST_F(ButtonTest, CanvasGroupAlphaMultipliesUpTheHierarchy) {
  SceneObject& outer = engine->CreateObject("outer");
  SceneObject& inner = engine->CreateObject("inner", &outer.transform());
  SceneObject& leaf = engine->CreateObject("leaf", &inner.transform());
  outer.AddComponent<CanvasGroup>().SetAlpha(0.5f);
  auto& innerGroup = inner.AddComponent<CanvasGroup>();
  innerGroup.SetAlpha(1.5f);  // clamped
  EXPECT_EQ(innerGroup.alpha(), 1.0f);
  innerGroup.SetAlpha(0.5f);
  // The leaf has no group of its own, so the result comes from its ancestors: 0.5 * 0.5 = 0.25.
  EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(leaf), 0.25f);
  innerGroup.SetEnabled(false);
  // A disabled group counts as a factor of 1, leaving only the outer 0.5.
  EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(leaf), 0.5f);
  // NaN would spread through each product below this group, so it is stored as 0. The setter works
  // on a disabled group too.
  innerGroup.SetAlpha(NAN);
  EXPECT_EQ(innerGroup.alpha(), 0.0f);
}

}  // namespace
}  // namespace engine::testing
