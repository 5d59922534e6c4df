// Device services: the shake of Vibrator on game time, the clipboard, the application events
// to AppPauseUtil, and the screen orientation and ratios.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/sdk/device_services.h"
#include "services/app_pause_manager.h"
#include "services/device_services.h"
#include "services/vibrator.h"
#include "services_fixture.h"

namespace {

using services_testing::ServicesFixture;
using Strings = std::vector<std::string>;

// Each preset sits on an object of its own in the engine. The reference is handed on as a raw
// pointer in Vibrator::parameters, so it must not outlive that engine.
VibrationParameter& Preset(engine::Engine& e, float frequency, engine::Vector2 amplitude,
                           float fadeIn, float fadeOut, float duration) {
  auto& p = e.CreateObject("Preset").AddComponent<VibrationParameter>();
  p.frequency = frequency;
  p.amplitude = amplitude;
  p.fade_in_time = fadeIn;
  p.fade_out_time = fadeOut;
  p.vibration_time = duration;
  return p;
}

// Frequency 10, amplitude (0.2, 0.1), fades of 0.5 s and 2 s in all: a displacement every
// 0.1 s within a range that grows to the amplitude by 0.5 s, holds to 1.5 s and shrinks to 0
// at 2 s; the object then rests at its local origin.
TEST(VibratorTest, PresetShakesWithinTheRampedRangeAndComesBackToRest) {
  ServicesFixture f("{}");
  engine::Engine& e = f.engine();
  engine::SceneObject& object = e.CreateObject("Machine");
  auto& v = object.AddComponent<Vibrator>();
  // Preset numbers count from 1, so StartVibration(2) takes the second entry. The first has no
  // amplitude and a frequency of 1, so choosing it by mistake would fail the checks.
  v.parameters = {&Preset(e, 1, {0, 0}, 1, 1, 1), &Preset(e, 10, {0.2f, 0.1f}, 0.5f, 0.5f, 2)};
  e.Step(0.01);
  v.StartVibration(2);
  EXPECT_TRUE(v.is_vibrating);
  int displacements = 0;
  const double dt = 0.02;
  // 110 frames of 0.02 s make 2.2 s, a little more than the 2 s shake, so the loop ends even if
  // the vibration does not.
  for (int frame = 1; frame <= 110 && v.is_vibrating; ++frame) {
    const int before = v.vibrate_count;
    e.Step(dt);
    // Most frames fall between displacements; only those that raised the count are checked.
    if (v.vibrate_count == before) continue;
    ++displacements;
    const float t = v.time_count;
    // At t = 0.3 the share is 0.3 / 0.5 = 0.6, an x range of 0.12; at t = 1.7 it is 0.3 / 0.5 =
    // 0.6 again. The clamp covers a last frame that lands just past 2 s.
    float expected = 1.0f;  // share of the amplitude
    if (t <= 0.5f) {
      expected = t / 0.5f;
    } else if (t > 1.5f) {
      expected = std::max(0.0f, (2.0f - t) / 0.5f);
    }
    EXPECT_NEAR(v.amplitude_now.x, 0.2f * expected, 1e-4) << "t " << t;
    EXPECT_NEAR(v.amplitude_now.y, 0.1f * expected, 1e-4) << "t " << t;
    // Once the shake has ended the object is back at rest, so position and timing are compared
    // only while it runs.
    if (v.is_vibrating) {
      const engine::Vector3 p = object.transform().localPosition();
      EXPECT_LE(std::abs(p.x), v.amplitude_now.x + 1e-4f);
      EXPECT_LE(std::abs(p.y), v.amplitude_now.y + 1e-4f);
      // A displacement can only fall on a frame, so its time may be off by one step of 0.02 s; the
      // extra 0.001 absorbs rounding.
      EXPECT_NEAR(t, 0.1f * static_cast<float>(v.vibrate_count), 0.021f);
    }
  }
  EXPECT_FALSE(v.is_vibrating);
  // 2 s at 10 displacements a second.
  EXPECT_EQ(displacements, 20);
  EXPECT_EQ(object.transform().localPosition(), engine::Vector3(0, 0, 0));
}

TEST(VibratorTest, MissingPresetKeepsTheCurrentValuesAndZeroFrequencyIsReported) {
  ServicesFixture f("{}");
  engine::Engine& e = f.engine();
  auto& v = e.CreateObject("Machine").AddComponent<Vibrator>();
  // Number 3 is one past the end. The presets use frequency 5 and 3 s, so the kept 4 and 1 s
  // cannot be confused with theirs.
  v.parameters = {&Preset(e, 5, {1, 1}, 1, 1, 3), &Preset(e, 5, {1, 1}, 1, 1, 3)};
  v.frequency = 4;
  v.vibration_time = 1;
  v.StartVibration(3);
  EXPECT_TRUE(f.LogHas("参数不存在! 3", engine::LogLevel::Error));
  EXPECT_EQ(v.frequency, 4.0f);
  // The period is still worked out from the kept frequency, 1 / 4 = 0.25 s, and the shake starts
  // despite the error.
  EXPECT_FLOAT_EQ(v.period, 0.25f);
  EXPECT_TRUE(v.is_vibrating);

  auto& still = e.CreateObject("Still").AddComponent<Vibrator>();
  still.frequency = 0;
  // StartVibration is not called here: the zero frequency is reported by the end of the first
  // step.
  e.Step(0.02);
  EXPECT_TRUE(f.LogHas("震动参数错误:震动频率不能为零!", engine::LogLevel::Error));
}

TEST(PlatformToolTest, ClipboardKeepsTheTextCopied) {
  ServicesFixture f("{}");
  f.Lua(R"(PlatformTool.CopyTextToClipboard("invite code: ZX-81 金币"))");
  f.Lua(R"(assert(PlatformTool.GetTextOnClipboard() == "invite code: ZX-81 金币"))");
  // Script and C++ read the same clipboard, and the text outside ASCII comes back unchanged.
  EXPECT_EQ(PlatformTool::GetTextOnClipboard(f.engine()), "invite code: ZX-81 金币");
}

TEST(AppPauseManagerTest, FocusPauseAndQuitReachAppPauseUtilInOrder) {
  ServicesFixture f("{}");
  engine::Engine& e = f.engine();
  e.CreateObject("AppPause").AddComponent<AppPauseManager>();
  e.Step(0.02);
  e.SetFocused(false);
  e.SetPaused(true);
  e.SetPaused(false);
  e.SetFocused(true);
  e.application().Quit();
  e.Step(0.02);
  // The whole list is compared, so an additional report, such as a focus event at startup, would
  // fail as well.
  EXPECT_EQ(
      f.Calls("AppPauseUtil."),
      (Strings{"AppPauseUtil.OnApplicationFocus(false)", "AppPauseUtil.OnApplicationPause(true)",
               "AppPauseUtil.OnApplicationPause(false)", "AppPauseUtil.OnApplicationFocus(true)",
               "AppPauseUtil.OnApplicationQuit"}));
}

// Only notes the request and resizes nothing, which lets the test see whether the engine still
// turns its own screen.
struct RecordingWindow : engine::ScreenOrientationSink {
  void SetOrientation(engine::ScreenOrientation o) override { asked.push_back(o); }
  std::vector<engine::ScreenOrientation> asked;
};

TEST(ScreenManagerTest, RatiosAndOrientationSwitches) {
  ServicesFixture f("{}");
  engine::Engine& e = f.engine();
  e.screen().SetSize(2400, 1080);
  // 2400 / 1080 = 2.2222, while the design ratio is 1920 / 1080 = 1.7778 whatever the screen size.
  EXPECT_NEAR(ScreenManager::GetDeviceAspectRatio(e), 2.2222f, 1e-4);
  EXPECT_TRUE(f.LogHas("实际长[2400] 实际宽[1080] 实际长宽比[2.2222", engine::LogLevel::Info));
  EXPECT_FLOAT_EQ(ScreenManager::GetDesignAspectRatio(e), 1.7777778f);
  EXPECT_TRUE(f.LogHas("设计长[1920] 设计宽[1080] 设计长宽比[1.7777778]", engine::LogLevel::Info));
  // Without a window the engine's screen turns around.
  ScreenManager::SetScreenPortrait(e);
  EXPECT_EQ(e.screen().width(), 1080);
  EXPECT_EQ(e.screen().height(), 2400);
  ScreenManager::SetScreenLandscape(e);
  EXPECT_EQ(e.screen().width(), 2400);
  EXPECT_TRUE(f.LogHas("切到竖屏", engine::LogLevel::Info));
  EXPECT_TRUE(f.LogHas("切到横屏", engine::LogLevel::Info));
  // A window takes the switch over.
  auto window = std::make_shared<RecordingWindow>();
  e.SetService<engine::ScreenOrientationSink>(window);
  f.Lua("ScreenManager.SetScreenPortrait()");
  EXPECT_EQ(window->asked,
            std::vector<engine::ScreenOrientation>{engine::ScreenOrientation::Portrait});
  // Still landscape: with a sink installed the request goes there and the engine's screen is left
  // alone.
  EXPECT_EQ(e.screen().width(), 2400);
}

}  // namespace
