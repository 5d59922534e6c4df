// The loading scene's dialogs: the error dialog, the forced-update dialog and the new-version
// window, pressed through their buttons as the player would.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot/force_update_tip_window.h"
#include "boot/new_version_window.h"
#include "boot/tip_window.h"
#include "loading_widgets.h"
#include "support/test_engine.h"

namespace {

using boot_testing::MakeForceUpdateTipWindow;
using boot_testing::MakeNewVersionWindow;
using boot_testing::MakeTipWindow;
using engine::testing::TestEngine;
using ::testing::ElementsAre;

// Every test gets its own fixture object, so each starts with a new engine and an empty error
// list.
class DialogTest : public ::testing::Test {
 protected:
  // Only messages at Error level are kept, so a test that expects exactly "QUIT" also proves that
  // no other error was logged, while warnings and plain messages don't disturb it.
  void SetUp() override {
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, engine::LogLevel level) {
          if (level == engine::LogLevel::Error) errors.push_back(message);
        });
  }
  // Declared before the engine: the log receiver writes here until the engine is gone.
  std::vector<std::string> errors;
  TestEngine engine;
};

TEST_F(DialogTest, EachDialogRegistersHidesUntilShownAndGoesWithItsObject) {
  TipWindow& tip = MakeTipWindow(*engine);
  ForceUpdateTipWindow& force = MakeForceUpdateTipWindow(*engine);
  NewVersionWindow& version = MakeNewVersionWindow(*engine);
  EXPECT_EQ(TipWindow::Instance(*engine), &tip);
  EXPECT_EQ(ForceUpdateTipWindow::Instance(*engine), &force);
  EXPECT_EQ(NewVersionWindow::Instance(*engine), &version);
  for (engine::Component* c : std::vector<engine::Component*>{&tip, &force, &version}) {
    EXPECT_FALSE(c->sceneObject().activeSelf()) << c->sceneObject().name();
    engine->Destroy(c->sceneObject());
  }
  engine->Step(0.1);
  EXPECT_EQ(TipWindow::Instance(*engine), nullptr);
  EXPECT_EQ(ForceUpdateTipWindow::Instance(*engine), nullptr);
  EXPECT_EQ(NewVersionWindow::Instance(*engine), nullptr);
}

TEST_F(DialogTest, TheErrorDialogRunsOnlyTheLatestCallbackAfterHiding) {
  TipWindow& dialog = MakeTipWindow(*engine);
  std::vector<std::string> journal;
  // This callback is never meant to run: the second show replaces it before any press, and a
  // leftover would appear as "first" in the journal.
  dialog.ShowWindow("first", "OK", [&] { journal.push_back("first"); });
  dialog.ShowWindow("No connection", "RETRY", [&] {
    // The callback reads the dialog's state at the moment it runs, so the recorded text tells
    // whether hiding came before or after it.
    journal.push_back(dialog.sceneObject().activeSelf() ? "second while shown"
                                                        : "second while hidden");
  });
  EXPECT_EQ(dialog.windowText()->text, "No connection");
  EXPECT_EQ(dialog.buttonLabel()->text, "RETRY");
  EXPECT_TRUE(dialog.sceneObject().activeSelf());
  // One action per button, whatever the number of shows: one press opens the FAQ once.
  EXPECT_EQ(dialog.okButton()->onClick.listenerCount(), 1u);
  EXPECT_EQ(dialog.supportButton()->onClick.listenerCount(), 1u);
  // Both shows count, although the first was never dismissed by a press.
  EXPECT_EQ(dialog.showCount(), 2);

  ASSERT_TRUE(dialog.okButton()->Click());
  EXPECT_THAT(journal, ElementsAre("second while hidden"));
  EXPECT_FALSE(dialog.sceneObject().activeSelf());
  EXPECT_FALSE(engine->application().quitRequested());
}

TEST_F(DialogTest, TheErrorDialogWithoutCallbackQuitsAfterLoggingQuit) {
  TipWindow& dialog = MakeTipWindow(*engine);
  // With only a text given, the label falls back to "OK" and the press has no callback to run, so
  // it quits the application instead.
  dialog.ShowWindow("System maintenance, please wait.");
  EXPECT_EQ(dialog.buttonLabel()->text, "OK");
  ASSERT_TRUE(dialog.okButton()->Click());
  EXPECT_TRUE(engine->application().quitRequested());
  EXPECT_THAT(errors, ElementsAre("QUIT"));
}

TEST_F(DialogTest, TheErrorDialogComesInFrontOfItsSiblings) {
  TipWindow& dialog = MakeTipWindow(*engine);
  engine->CreateObject("Later");
  // The dialog must start behind its sibling, or the index checked after the show would prove
  // nothing: of the two objects it goes from 0 to 1, the last place.
  ASSERT_EQ(dialog.transform().GetSiblingIndex(), 0);
  dialog.ShowWindow("x");
  EXPECT_EQ(dialog.transform().GetSiblingIndex(), 1);
}

TEST_F(DialogTest, TheForcedUpdateDialogStaysOpenAndRunsItsCallbackOnEveryPress) {
  ForceUpdateTipWindow& dialog = MakeForceUpdateTipWindow(*engine);
  ASSERT_NE(dialog.closeButton(), nullptr);
  int presses = 0;
  dialog.ShowWindow("Please update", "UPDATE", [&] { ++presses; });
  EXPECT_FALSE(dialog.closeButton()->activeSelf());
  EXPECT_EQ(dialog.windowText()->text, "Please update");
  EXPECT_EQ(dialog.buttonLabel()->text, "UPDATE");
  // Two presses follow a single show, so the action has to survive a press and the dialog must not
  // hide itself.
  ASSERT_TRUE(dialog.okButton()->Click());
  ASSERT_TRUE(dialog.okButton()->Click());
  EXPECT_EQ(presses, 2);
  EXPECT_TRUE(dialog.sceneObject().activeSelf());
  EXPECT_FALSE(engine->application().quitRequested());

  // Showing again without a callback drops the counting one: the next press leaves the count at 2
  // and quits.
  dialog.ShowWindow("Please update", "UPDATE");
  EXPECT_EQ(dialog.okButton()->onClick.listenerCount(), 1u);
  ASSERT_TRUE(dialog.okButton()->Click());
  EXPECT_EQ(presses, 2);
  EXPECT_TRUE(engine->application().quitRequested());
  // A single entry means that the two earlier presses, which had a callback, logged no error.
  EXPECT_THAT(errors, ElementsAre("QUIT"));
}

TEST_F(DialogTest, TheNewVersionWindowClosesThroughItsCloseActionAndKeepsUpdating) {
  NewVersionWindow& window = MakeNewVersionWindow(*engine);
  std::vector<std::string> journal;
  // Hidden, the buttons carry no action.
  EXPECT_EQ(window.btnClose()->onClick.listenerCount(), 0u);
  // The close action comes first and the update action second; the journal below would reveal a
  // swap.
  window.Show([&] { journal.push_back("close"); }, [&] { journal.push_back("update"); });
  EXPECT_TRUE(window.sceneObject().activeSelf());
  engine::Button* close = window.btnClose();
  engine::Button* update = window.btnUpdate();
  ASSERT_TRUE(update->Click());
  ASSERT_TRUE(update->Click());
  EXPECT_TRUE(window.sceneObject().activeSelf());
  ASSERT_TRUE(close->Click());
  EXPECT_THAT(journal, ElementsAre("update", "update", "close"));
  EXPECT_FALSE(window.sceneObject().activeSelf());
  // Closing takes the actions off both buttons, so the next show goes from 0 to 1 listener instead
  // of piling up a second.
  EXPECT_EQ(close->onClick.listenerCount(), 0u);
  EXPECT_EQ(update->onClick.listenerCount(), 0u);

  // Shown again, it carries one action per button.
  window.Show(nullptr, nullptr);
  EXPECT_EQ(close->onClick.listenerCount(), 1u);
  // Even with a null close action the button has its listener, and pressing it still hides the
  // window.
  ASSERT_TRUE(close->Click());
  EXPECT_FALSE(window.sceneObject().activeSelf());
}

TEST_F(DialogTest, ADialogWithoutItsWidgetsWarnsAndStillShows) {
  std::vector<std::string> warnings;
  // The receiver has to be added before the component, because the warning has already been logged
  // when AddComponent returns.
  engine->log().AddReceiver(
      [&](const std::string& message, const std::string&, engine::LogLevel level) {
        if (level == engine::LogLevel::Warning) warnings.push_back(message);
      });
  auto& bare = engine->CreateObject("Bare").AddComponent<TipWindow>();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], ::testing::HasSubstr("exitBG/keepPlaying_btn"));
  // No text or button is checked here: the object has no child widgets, and showing it must still
  // activate it.
  bare.ShowWindow("text");
  EXPECT_TRUE(bare.sceneObject().activeSelf());
}

}  // namespace
