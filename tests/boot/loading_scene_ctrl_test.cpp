// The loading scene's controller, its name table, and the later loading panels' animation, on the
// virtual clock.

#include "boot/loading_scene_ctrl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot/loading_panel_anim.h"
#include "boot/refer_scene_objects.h"
#include "boot/version_reader.h"
#include "common/app_const.h"
#include "diagnostics/crypt_util.h"
#include "loading_widgets.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "script/util.h"
#include "support/test_engine.h"

namespace {

using boot_testing::MakeLoadingScene;
using engine::testing::TestEngine;

// Fixture that gives each test its own engine and a loading scene whose controller has already
// been through its first frame. Nothing moves by itself: a test sets a target, steps the virtual
// clock, then reads the bar, the texts or the controller's fields.
class LoadingSceneCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VersionReader::Forget();
    ctrl = &MakeLoadingScene(*engine);
    // A step of zero lets the controller initialize without using up time, so the times in the
    // tests count from zero.
    engine->Step(0.0);  // Start
  }
  void TearDown() override { VersionReader::Forget(); }

  // What the bar shows now, as opposed to m_Percentage, the target it is moving towards.
  float Slider() const { return ctrl->loadSlider()->value(); }

  TestEngine engine;
  // Points into the engine's scene and owns nothing; it is valid only while that engine lives.
  LoadingSceneCtrl* ctrl = nullptr;
};

TEST_F(LoadingSceneCtrlTest, FindsItsWidgetsByNameAndShowsTheVersions) {
  EXPECT_EQ(LoadingSceneCtrl::Instance(*engine), ctrl);
  EXPECT_NE(ctrl->loadingPanel(), nullptr);
  ASSERT_NE(ctrl->loadSlider(), nullptr);
  ASSERT_NE(ctrl->percentageText(), nullptr);
  ASSERT_NE(ctrl->packCountText(), nullptr);
  ASSERT_NE(ctrl->versionText(), nullptr);
  EXPECT_TRUE(ctrl->m_CanUpdate);
  EXPECT_EQ(ctrl->m_TipsIndex, 2);
  EXPECT_EQ(ctrl->m_TipsPath, Util::DataPath(*engine) + "lua/data/loading_tips.txt");
  // No version files: resource version 0.
  EXPECT_EQ(ctrl->versionText()->text, "V1.0.0.0");
  ctrl->ChangeLoadText("3/7");
  EXPECT_EQ(ctrl->packCountText()->text, "3/7");
}

TEST_F(LoadingSceneCtrlTest, TheBarNeverMovesBackAndEachRiseTakesHalfASecond) {
  ctrl->SetProgressPercent(0.3f, 5.0f);  // the given animation time is not used
  engine->Step(0.25);
  // Half of the 0.5 s has passed, so the bar is halfway from 0 to 0.3. A 5 s animation would have
  // reached only 0.015.
  EXPECT_NEAR(Slider(), 0.15f, 1e-5);
  engine->Step(0.25);
  EXPECT_NEAR(Slider(), 0.3f, 1e-5);

  ctrl->SetProgressPercent(0.2f);
  // A target below the current one is dropped, so both the target and the bar stay at 0.3.
  EXPECT_EQ(ctrl->m_Percentage, 0.3f);
  engine->Step(0.25);
  EXPECT_NEAR(Slider(), 0.3f, 1e-5);

  ctrl->SetProgressPercent(0.5f);
  engine->Step(0.25);
  // The new rise starts at 0.3, not at zero: halfway to 0.5 is 0.4.
  EXPECT_NEAR(Slider(), 0.4f, 1e-5);
  // A rise in mid-animation restarts from where the bar is; it never dips.
  ctrl->SetProgressPercent(0.45f);
  // 0.45 is ahead of the bar at 0.4 but behind the target of 0.5, and it is the target that
  // counts, so the call changes nothing.
  EXPECT_EQ(ctrl->m_Percentage, 0.5f);
  float last = Slider();
  // Four frames make 0.5 s, enough for a full animation even if the last call had started a new
  // one.
  for (int i = 0; i < 4; ++i) {
    engine->Step(0.125);
    EXPECT_GE(Slider(), last);
    last = Slider();
  }
  EXPECT_NEAR(Slider(), 0.5f, 1e-5);
  ctrl->SetProgressPercent(std::numeric_limits<float>::quiet_NaN());
  ctrl->SetProgressPercent(3.0f);
  // One check covers both calls: 3.0 is clamped to 1, and the NaN before it must not stick as the
  // target, since every comparison with a NaN is false and later rises could be refused.
  EXPECT_EQ(ctrl->m_Percentage, 1.0f);
}

TEST_F(LoadingSceneCtrlTest, TheAnimationTimeIsTheControllersOwn) {
  ctrl->m_AnimTime = 1.0f;
  ctrl->SetProgressPercent(1.0f);
  engine->Step(0.25);
  engine->Step(0.25);
  // 0.5 s is half of the 1 s set above; with the usual half second the bar would already be full.
  EXPECT_NEAR(Slider(), 0.5f, 1e-5);
}

TEST_F(LoadingSceneCtrlTest, ThePercentageIsTheSliderRoundedDown) {
  struct Case {
    float slider;
    const char* text;
  };
  // Rounding down must not lose a percent to float error: 0.29f is stored slightly below 0.29, so
  // its exact product with 100 is about 28.999999, yet 29% is expected. 0.999 is a real shortfall
  // and stays at 99%.
  for (const Case& c : {Case{0.0f, "0%"}, Case{0.999f, "99%"}, Case{0.4138f, "41%"},
                        Case{0.29f, "29%"}, Case{0.99999994f, "100%"}, Case{1.0f, "100%"}}) {
    ctrl->loadSlider()->SetValue(c.slider);
    engine->Step(0.01);
    EXPECT_EQ(ctrl->percentageText()->text, c.text) << c.slider;
  }
  ctrl->StopUpdate();
  ctrl->loadSlider()->SetValue(0.5f);
  engine->Step(0.01);
  // The text keeps the last case's value although the slider has moved to 0.5.
  EXPECT_EQ(ctrl->percentageText()->text, "100%");
}

TEST_F(LoadingSceneCtrlTest, HideLogoFreezesTheBarOnlyAtExactlyOneHundredPercent) {
  ctrl->SetProgressPercent(0.99f);
  ctrl->HideLogo();
  EXPECT_TRUE(ctrl->m_CanUpdate);
  ctrl->SetProgressPercent(1.0f);
  ctrl->HideLogo();
  EXPECT_FALSE(ctrl->m_CanUpdate);
  // No frame has run since the target was set, so HideLogo itself must fill the bar and write the
  // text.
  EXPECT_EQ(Slider(), 1.0f);
  EXPECT_EQ(ctrl->percentageText()->text, "100%");
  engine->Step(0.5);
  EXPECT_EQ(Slider(), 1.0f);
}

TEST_F(LoadingSceneCtrlTest, TipsRotateEveryTwoSecondsAndStartAgainAtTwo) {
  // A frame may step at most a third of a second of game time: quarter-second frames.
  auto seconds = [&](int n) {
    for (int i = 0; i < 4 * n; ++i) engine->Step(0.25);
  };
  // No list yet: the timer runs but nothing rotates.
  seconds(2);
  // The timer fired at 2 s with no list, which leaves the index alone.
  EXPECT_EQ(ctrl->m_TipsIndex, 2);
  ctrl->SetLoadingTip();
  ASSERT_TRUE(ctrl->m_TipsStr);
  ASSERT_EQ(ctrl->m_TipsStr->size(), 9u);  // the built-in tips
  std::vector<int> seen;
  // Samples are taken at 3, 4, 5 ... 18 s. With nine tips the last index is 8, reached at 14 s;
  // the firing at 16 s goes back to 2, not to 0.
  for (int i = 0; i < 16; ++i) {
    seconds(1);
    seen.push_back(ctrl->m_TipsIndex);
  }
  // The timer fires at 2, 4, 6 ... s of game time (the first step above was at 2 s).
  EXPECT_THAT(seen, ::testing::ElementsAre(2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 2, 2, 3));
}

TEST_F(LoadingSceneCtrlTest, TipModesChooseTheBuiltInListOnceAndOnlyWhenNeeded) {
  std::vector<std::string> warnings;
  engine->log().AddReceiver(
      [&](const std::string& message, const std::string&, engine::LogLevel level) {
        if (level == engine::LogLevel::Warning) warnings.push_back(message);
      });
  ctrl->SetDecompressTip();
  EXPECT_TRUE(ctrl->m_IsShowedDownload);
  ctrl->SetLoadingTip();  // the download tips were chosen: nothing
  ctrl->SetDownloadingTip();
  EXPECT_FALSE(ctrl->m_TipsStr);
  EXPECT_TRUE(warnings.empty());

  // The flag belongs to each controller, so a second one in the same engine can still choose its
  // list, and the log receiver hears its single warning.
  LoadingSceneCtrl& other = MakeLoadingScene(*engine);
  other.SetDownloadingTip();
  ASSERT_TRUE(other.m_TipsStr);
  EXPECT_EQ(*other.m_TipsStr, AppConst::DecompressStr);
  EXPECT_THAT(warnings, ::testing::ElementsAre("loading text提示读取不到,使用内置配置！"));
}

TEST_F(LoadingSceneCtrlTest, ReadsTheEncipheredTipsFileLineByLine) {
  CryptUtil& cipher = engine->Service<CryptUtil>();
  // The file is enciphered with the engine's own service, so that service needs its settings
  // before Encrypt is called.
  ASSERT_TRUE(cipher.Configure("K3yK3yK3", "1v1v1v1v"));
  ctrl->ReadTipsTxt();  // no file: no list
  EXPECT_FALSE(ctrl->m_TipsStr);
  const std::string plain = "Shuffling coins\nWaxing the table\nCounting prizes";
  const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
  const auto enciphered = cipher.Encrypt(&bytes);
  ASSERT_TRUE(enciphered);
  engine.dir.Write("content/StreamingAssets/lua/data/loading_tips.txt",
                   std::string(enciphered->begin(), enciphered->end()));
  ctrl->ReadTipsTxt();
  ASSERT_TRUE(ctrl->m_TipsStr);
  EXPECT_THAT(*ctrl->m_TipsStr,
              ::testing::ElementsAre("Shuffling coins", "Waxing the table", "Counting prizes"));
  ctrl->SetLoadingTip();  // a list is present: kept
  EXPECT_EQ(ctrl->m_TipsStr->size(), 3u);
}

TEST_F(LoadingSceneCtrlTest, LoadListRunsTheFirstStepUntilItSucceeds) {
  int calls = 0;
  ctrl->m_LoadList.push_back([&] { return ++calls >= 2; });
  ctrl->m_LoadList.push_back([] { return false; });
  ctrl->LoadList();
  EXPECT_FALSE(ctrl->m_LoadListRet);
  EXPECT_EQ(ctrl->m_LoadList.size(), 2u);
  ctrl->LoadList();
  // The result is that of the first step alone: had the second also run in this call, it would
  // have returned false. Success removes the step; a failing step stays at the front for the next
  // call.
  EXPECT_TRUE(ctrl->m_LoadListRet);
  EXPECT_EQ(ctrl->m_LoadList.size(), 1u);
  ctrl->LoadList();
  EXPECT_FALSE(ctrl->m_LoadListRet);
  EXPECT_EQ(ctrl->m_LoadList.size(), 1u);
}

TEST(ReferSceneObjectsTest, FindsByFirstNameAndByOneBasedIndex) {
  TestEngine engine;
  engine::SceneObject& a = engine->CreateObject("a");
  engine::SceneObject& b = engine->CreateObject("b");
  auto& refer = engine->CreateObject("table").AddComponent<ReferSceneObjects>();
  EXPECT_EQ(refer.Length(), 0);
  refer.names = {"x", "y", "x"};
  // Objects pair with names by position. "x" occurs twice and its first entry wins, so the third
  // object can be reached only by index.
  refer.SetMonos({&a, &b, &b});
  EXPECT_EQ(refer.Length(), 3);
  EXPECT_EQ(refer.Get("x"), &a);
  EXPECT_EQ(refer.Get("y"), &b);
  EXPECT_EQ(refer.Get("z"), nullptr);
  EXPECT_EQ(refer.GetByIndex(1), &a);
  EXPECT_EQ(refer.GetByIndex(3), &b);
  EXPECT_EQ(refer.GetByIndex(0), nullptr);
  EXPECT_EQ(refer.GetByIndex(4), nullptr);
  engine->Destroy(a);
  engine->Step(0.0);
  EXPECT_EQ(refer.Get("x"), nullptr);  // gone objects read as null, never dangle
  // The destroyed object's entry stays in place as null, so the positions of the others do not
  // shift.
  EXPECT_EQ(refer.monos()[0], nullptr);
}

TEST(LoadingPanelAnimTest, TheFirstPanelOnlyClearsTheFlagLaterOnesAnimateForTheirTime) {
  TestEngine engine;
  // The flag is static and shared by all panels, so the test sets it before the first panel starts
  // and puts it back to true at the end.
  AppConst::IsInit = true;
  auto make = [&] {
    engine::SceneObject& root = engine->CreateObject("panel");
    auto& slider = engine->CreateObject("slider", &root.transform()).AddComponent<engine::Slider>();
    auto& text = engine->CreateObject("text", &root.transform()).AddComponent<engine::Text>();
    auto& anim = root.AddComponent<LoadingPanelAnim>();
    anim.SetLoadingSlider(&slider);
    anim.SetLoadingPercentText(&text);
    return &anim;
  };
  LoadingPanelAnim* first = make();
  engine->Step(0.0);
  EXPECT_FALSE(AppConst::IsInit);
  EXPECT_FALSE(first->tween().IsActive());
  EXPECT_EQ(first->loadingPercentText()->text, "");

  LoadingPanelAnim* second = make();
  // Set before the panel's first frame, because that is when the animation starts.
  second->m_LoadingTime = 2.0f;
  engine->Step(0.0);
  EXPECT_TRUE(second->tween().IsActive());
  engine->Step(0.5);
  const float value = second->loadingSlider()->value();
  EXPECT_GT(value, 0.0f);
  EXPECT_LT(value, 1.0f);
  // This panel rounds up, unlike the controller: a value of 0.163 reads 17%.
  EXPECT_EQ(second->loadingPercentText()->text,
            std::to_string(static_cast<int>(std::ceil(value * 100.0f))) + "%");
  // These frames alone add up to the full 2 s, so the animation ends however much the earlier step
  // counted.
  for (int i = 0; i < 8; ++i) engine->Step(0.25);
  EXPECT_EQ(second->loadingSlider()->value(), 1.0f);
  EXPECT_EQ(second->loadingPercentText()->text, "100%");
  EXPECT_FALSE(second->tween().IsActive());
  AppConst::IsInit = true;
}

}  // namespace
