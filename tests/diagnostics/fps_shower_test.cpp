// The frame-rate overlay on the virtual clock: the rate over 0.3 s of real time, the RTP line
// only while coins were thrown, the draw calls the drawing layer counts.

#include "diagnostics/fps_shower.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "diagnostics/screen_log.h"
#include "platform/core/frame_stats.h"
#include "platform/ui/text.h"
#include "support/test_engine.h"

namespace {

using ::testing::StartsWith;

TEST(FPSShowerTest, ShowsTheRateAndTheLinesOfTheOverlay) {
  engine::testing::TestEngine engine;
  auto& overlay = engine->CreateObject("FPS").AddComponent<FPSShower>();
  FPSShower::ThrowCoin = 0;
  FPSShower::CollectCoin = 0;
  engine->Service<engine::FrameStats>().drawCalls = 42;

  for (int i = 0; i < 10; ++i) engine->Step(0.02);  // 0.2 s: not yet measured
  EXPECT_EQ(overlay.m_FPS, 0);
  for (int i = 0; i < 10; ++i) engine->Step(0.02);  // 50 frames a second of real time
  EXPECT_NEAR(overlay.m_FPS, 50, 0.5);

  std::vector<std::string> lines = overlay.Lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "FPS: " + fmt::format("{}", overlay.m_FPS));
  EXPECT_EQ(lines[1], sizeof(void*) == 8 ? "Bit: 64" : "Bit: 32");
  EXPECT_EQ(lines[2], "");  // no RTP while ThrowCoin is 0
  EXPECT_EQ(lines[3], "Frame: 20.0 ms");
  EXPECT_THAT(lines[4], StartsWith("Mem: "));
  EXPECT_EQ(lines[5], "Draw calls: 42");
  EXPECT_FALSE(overlay.labels()[2]->enabled());

  FPSShower::ThrowCoin = 8;
  FPSShower::CollectCoin = 6;
  engine->Step(0.02);
  EXPECT_EQ(overlay.labels()[2]->text, "RTP: 0.75[6/8]");
  EXPECT_TRUE(overlay.labels()[2]->enabled());
  EXPECT_EQ(overlay.labels()[0]->fontSize, 50);
  EXPECT_TRUE(FPSShower::IsAndroid64bit() == (sizeof(void*) == 8));
  FPSShower::ThrowCoin = 0;
  FPSShower::CollectCoin = 0;
}

TEST(ScreenLogTest, HoldsItsSettingsAndColours) {
  engine::testing::TestEngine engine;
  auto& settings = engine->CreateObject("ScreenLog").AddComponent<ScreenLog>();
  EXPECT_EQ(settings.toggleKey, 113);
  EXPECT_TRUE(settings.shakeToOpen);
  EXPECT_EQ(settings.maxLogs, 1000);
  const engine::Rect window = settings.WindowRect();
  EXPECT_EQ(window.x, 20);
  EXPECT_EQ(window.width, static_cast<float>(engine->screen().width() - 40));
  EXPECT_EQ(ScreenLog::ColorOf(0).g, 0);  // error red
  EXPECT_EQ(ScreenLog::ColorOf(2).b, 0);  // warning yellow
  EXPECT_EQ(ScreenLog::ColorOf(3).b, 1);  // log white
}

}  // namespace
