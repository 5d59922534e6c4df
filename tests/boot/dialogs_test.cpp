// The loading scene's controller and dialogs, as the startup drives them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "boot/force_update_tip_window.h"
#include "boot/loading_scene_ctrl.h"
#include "boot/tip_window.h"
#include "support/test_engine.h"

namespace {

using engine::testing::TestEngine;
using ::testing::ElementsAre;

TEST(LoadingSceneCtrlTest, ProgressStaysWithinZeroToOneAndNeverMovesBack) {
  TestEngine engine;
  auto& ctrl = engine->CreateObject("Loading").AddComponent<LoadingSceneCtrl>();
  EXPECT_EQ(LoadingSceneCtrl::Instance, &ctrl);
  struct Step {
    float given;
    float shown;
  };
  for (const Step& s :
       {Step{0.25f, 0.25f}, Step{0.1f, 0.25f}, Step{-1.0f, 0.25f},
        Step{std::numeric_limits<float>::quiet_NaN(), 0.25f}, Step{0.8f, 0.8f}, Step{7.0f, 1.0f}}) {
    ctrl.SetProgressPercent(s.given);
    EXPECT_EQ(ctrl.m_Percentage, s.shown) << "after " << s.given;
  }
  ctrl.SetDownloadingTip();
  EXPECT_EQ(ctrl.tipMode, LoadingSceneCtrl::TipMode::Downloading);
  ctrl.SetDecompressTip();
  EXPECT_EQ(ctrl.tipMode, LoadingSceneCtrl::TipMode::Decompress);
  ctrl.SetLoadingTip();
  EXPECT_EQ(ctrl.tipMode, LoadingSceneCtrl::TipMode::Loading);
  ctrl.ReadTipsTxt();
  EXPECT_EQ(ctrl.tipMode, LoadingSceneCtrl::TipMode::TipsText);

  engine->Destroy(ctrl.sceneObject());
  engine->Step(0.1);
  EXPECT_EQ(LoadingSceneCtrl::Instance, nullptr);
}

// Both dialogs: reachable and hidden once awake, shown by ShowWindow, gone with their object.
template <class Dialog>
void ExpectHiddenOnAwakeAndShownOnDemand() {
  TestEngine engine;
  Dialog& dialog = engine->CreateObject("Dialog").template AddComponent<Dialog>();
  EXPECT_EQ(Dialog::Instance, &dialog);
  EXPECT_FALSE(dialog.sceneObject().activeSelf());
  dialog.ShowWindow("No connection", "Retry", [] {});
  EXPECT_TRUE(dialog.sceneObject().activeSelf());
  EXPECT_EQ(dialog.text, "No connection");
  EXPECT_EQ(dialog.buttonName, "Retry");
  engine->Destroy(dialog.sceneObject());
  engine->Step(0.1);
  EXPECT_EQ(Dialog::Instance, nullptr);
}

TEST(DialogTest, BothAreHiddenOnAwakeAndShownOnDemand) {
  ExpectHiddenOnAwakeAndShownOnDemand<TipWindow>();
  ExpectHiddenOnAwakeAndShownOnDemand<ForceUpdateTipWindow>();
}

TEST(DialogTest, TheErrorDialogHidesThenRunsItsCallbackAndQuitsWithoutOne) {
  TestEngine engine;
  auto& dialog = engine->CreateObject("TipWindow").AddComponent<TipWindow>();
  std::vector<std::string> journal;
  dialog.ShowWindow("No connection", "Retry", [&] {
    journal.push_back(dialog.sceneObject().activeSelf() ? "run while shown" : "run while hidden");
    // A retry that fails again shows the dialog anew, with no callback this time.
    dialog.ShowWindow("Still no connection", "Quit", nullptr);
  });
  dialog.ClickButton();
  EXPECT_THAT(journal, ElementsAre("run while hidden"));
  EXPECT_TRUE(dialog.sceneObject().activeSelf());
  EXPECT_FALSE(engine->application().quitRequested());

  dialog.ClickButton();
  EXPECT_TRUE(engine->application().quitRequested());
  EXPECT_THAT(journal, ElementsAre("run while hidden"));
}

TEST(DialogTest, TheForcedUpdateDialogRunsItsCallbackOnEveryPressAndStaysOpen) {
  TestEngine engine;
  auto& dialog = engine->CreateObject("ForceUpdate").AddComponent<ForceUpdateTipWindow>();
  int presses = 0;
  dialog.ShowWindow("Please update", "Update", [&] { ++presses; });
  dialog.ClickButton();
  dialog.ClickButton();
  EXPECT_EQ(presses, 2);
  EXPECT_TRUE(dialog.sceneObject().activeSelf());

  dialog.ShowWindow("Please update", "Update", nullptr);
  dialog.ClickButton();
  EXPECT_TRUE(dialog.sceneObject().activeSelf());
  EXPECT_FALSE(engine->application().quitRequested());
}

}  // namespace
