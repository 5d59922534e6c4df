/*
 * Rolls a number display frame by frame on the engine's stepped clock and compares the text it
 * shows with the value the counter holds. The fixture puts the counter on the same scene object as
 * the text; a test calls Roll or SetValue, and engine steps then carry the value through segments
 * of rising speed. Fast segments fake the low digits, so the main test first records the redraws
 * and afterwards judges each digit by its segment's fake flags. Log lines gathered by the base
 * fixture show traces and refused input.
 */
#include "ui/super_win_number.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/ui/text.h"
#include "ui_fixture.h"

namespace {

using ::testing::ElementsAre;

// A frame of 1/64 s: exact in binary, close to the 60 frames per second the counter assumes.
constexpr double kFrame = 1.0 / 64.0;

// Turns the shown text back into a number by dropping the grouping commas, so "1,000,000" gives
// 1000000. Text without a leading number makes stoll throw.
std::int64_t Digits(const std::string& grouped) {
  std::string plain;
  std::copy_if(grouped.begin(), grouped.end(), std::back_inserter(plain),
               [](char c) { return c != ','; });
  return std::stoll(plain);
}

// The decimal digits of n, units first.
std::vector<int> DigitsOf(std::int64_t n) {
  // Zero gives an empty list; 4071 gives 1, 7, 0, 4, so index p holds the digit worth 10 to the
  // power p.
  std::vector<int> out;
  for (; n > 0; n /= 10) out.push_back(static_cast<int>(n % 10));
  return out;
}

class SuperWinNumberTest : public ui_testing::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    counter.SetRandomSeed(7);
  }

  // These initialise in declaration order: the object has to exist before components are added to
  // it, and the engine is ready because the base class is built first.
  engine::SceneObject& display = engine->CreateObject("display");
  engine::Text& text = display.AddComponent<engine::Text>();
  SuperWinNumber& counter = display.AddComponent<SuperWinNumber>();
};

TEST_F(SuperWinNumberTest, BigWinRollSpinsTheLowDigitsAndEndsExactlyOnTheValue) {
  int done = 0;
  counter.Roll(0, 1000000, 10.0f, [&] { ++done; });
  EXPECT_EQ(Count("SuperWinNumber:Roll valueBegin = 0 valueEnd = 1000000 time = 10",
                  engine::LogLevel::Warning),
            1);

  // Five segments of two seconds, ever faster.
  ASSERT_EQ(counter.segments.size(), 5u);
  EXPECT_EQ(counter.A, 20000.0f);
  EXPECT_EQ(counter.bitMaxSpeed, 30.0f);
  // The ends grow with the square of the elapsed share: 1000000 * (1/5)^2 = 40000, then * (2/5)^2
  // = 160000.
  const std::vector<float> ends = {40000, 160000, 360000, 640000, 1000000};
  for (std::size_t k = 0; k < 5; ++k) {
    const SegmentData& s = counter.segments[k];
    EXPECT_EQ(s.Id, static_cast<std::int32_t>(k));
    EXPECT_EQ(s.Tb - s.Ta, 2.0f);
    EXPECT_EQ(s.Sb, ends[k]);
    if (k > 0) {
      EXPECT_GT(s.V, counter.segments[k - 1].V);
    }
  }
  // 20000 per second fakes the units, tens and hundreds (30, 300, 3000 <= 20000), not more.
  EXPECT_THAT(counter.segments[0].fake, ElementsAre(true, true, true, false, false));
  // The last segment covers 360000 in two seconds, 180000 per second. That passes the thousands
  // threshold of 30000 but not the next one, 300000, so four places are faked.
  EXPECT_THAT(counter.segments[4].fake, ElementsAre(true, true, true, true, false, false, false));

  struct Shown {
    std::int64_t value;
    std::int64_t truth;
    std::int32_t segment;
  };
  std::vector<Shown> shown;
  std::string last = text.text;
  // Twelve seconds of frames bound the loop, so a callback that never comes fails the checks below
  // instead of hanging the test.
  for (int frame = 0; frame < 64 * 12 && done == 0; ++frame) {
    const std::int32_t segment = counter.curSegment.Id;
    engine->Step(kFrame);
    // A frame that switched segments has already moved curValue to the next segment's start.
    if (text.text != last && counter.isRolling && counter.curSegment.Id == segment) {
      shown.push_back(
          {Digits(text.text), static_cast<std::int64_t>(counter.curValue), counter.curSegment.Id});
    }
    last = text.text;
  }
  ASSERT_GT(shown.size(), 100u);
  EXPECT_EQ(text.text, "1,000,000");
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(counter.isRolling);
  EXPECT_EQ(counter.GetCurrentValue(), "1000000");

  bool spun = false;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Shown& s = shown[i];
    const std::vector<int> truth = DigitsOf(s.truth);
    const std::vector<int> digits = DigitsOf(s.value);
    ASSERT_EQ(digits.size(), truth.size()) << s.value << " for " << s.truth;
    const std::vector<bool>& fake = counter.segments[static_cast<std::size_t>(s.segment)].fake;
    for (std::size_t p = 0; p < truth.size(); ++p) {
      // The two highest places must be true whatever the flags say: in a seven-digit number,
      // places 5 and 6.
      const bool highest = p + 2 >= truth.size();
      if (highest || p >= fake.size() || !fake[p]) {
        EXPECT_EQ(digits[p], truth[p]) << "position " << p << " of " << s.value;
      }
    }
    // A faked digit ticks by one from one redraw to the next within a segment.
    if (i > 0 && shown[i - 1].segment == s.segment && s.segment == 0 && truth.size() >= 4) {
      const std::vector<int> previous = DigitsOf(shown[i - 1].value);
      // When the number gains a digit between two redraws, the tick rule is not applied to that
      // pair.
      if (previous.size() == digits.size()) {
        EXPECT_EQ(digits[0], (previous[0] + 1) % 10) << s.value;
        spun = spun || digits[0] != truth[0];
      }
    }
  }
  EXPECT_TRUE(spun);  // the units did show something other than the true digit

  Frames(20, kFrame);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(Count("切换到分段", engine::LogLevel::Warning), 0);  // traces only with `log`
}

TEST_F(SuperWinNumberTest, TheDisplayIsRedrawnEveryThirdFrame) {
  counter.Roll(0, 1000, 10.0f, nullptr);
  std::vector<bool> changed;
  std::string last = text.text;
  for (int frame = 0; frame < 9; ++frame) {
    engine->Step(kFrame);
    changed.push_back(text.text != last);
    last = text.text;
  }
  EXPECT_THAT(changed, ElementsAre(true, false, false, true, false, false, true, false, false));
}

TEST_F(SuperWinNumberTest, TracesWithLog) {
  counter.log = true;
  int done = 0;
  counter.Roll(0, 1000000, 10.0f, [&] { ++done; });
  // The flags are printed from the highest place down, the reverse of the order in the fake
  // vector.
  const std::string print0 =
      "Id\t0\nSa\t0\nSb\t40000\nTa\t0\nTb\t2\nV\t20000\n False False True True True";
  EXPECT_EQ(Count(print0, engine::LogLevel::Warning), 1);
  EXPECT_EQ(Count("位:0\t速度阈值:30\t实际速度:20000", engine::LogLevel::Warning), 1);
  EXPECT_EQ(Count("位:3\t速度阈值:30000\t实际速度:20000", engine::LogLevel::Warning), 1);
  Frames(64 * 11, kFrame);
  EXPECT_EQ(done, 1);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(Count("切换到分段 " + std::to_string(k), engine::LogLevel::Warning), 1) << k;
  }
  EXPECT_EQ(Count("SuperWinNumber结束", engine::LogLevel::Warning), 1);
  EXPECT_EQ(Count("SuperWinNumber执行回调", engine::LogLevel::Warning), 1);
}

TEST_F(SuperWinNumberTest, ATimeThatIsNotPositiveStartsNothing) {
  for (float time : {0.0f, -1.0f}) {
    int done = 0;
    counter.Roll(0, 100, time, [&] { ++done; });
    Frames(10, kFrame);
    EXPECT_FALSE(counter.isRolling);
    EXPECT_EQ(done, 0);
  }
  EXPECT_EQ(Count("时间必须为正数!", engine::LogLevel::Error), 2);
}

TEST_F(SuperWinNumberTest, SetValueAndTheStops) {
  counter.SetValue(1234567);
  EXPECT_EQ(text.text, "1,234,567");
  EXPECT_EQ(counter.GetCurrentValue(), "1234567");
  EXPECT_EQ(Count("SuperWinNumber:SetValue 1234567", engine::LogLevel::Warning), 1);

  int done = 0;
  counter.Roll(0, 5000, 4.0f, [&] { ++done; });
  Frames(30, kFrame);
  counter.Stop();
  const std::string stopped = text.text;
  Frames(30, kFrame);
  EXPECT_EQ(text.text, stopped);
  // Jumping to the end without the callback keeps it pending: the next StopToEnd runs it, and a
  // further one finds nothing left to run.
  counter.StopToEndWithoutCallback();
  EXPECT_EQ(text.text, "5,000");
  EXPECT_EQ(done, 0);
  counter.StopToEnd();
  EXPECT_EQ(done, 1);
  counter.StopToEnd();
  EXPECT_EQ(done, 1);
}

TEST_F(SuperWinNumberTest, NumberBitWrapsFromNineToZero) {
  NumberBit bit{8};
  bit.Tick();
  EXPECT_EQ(bit.value, 9);
  bit.Tick();
  EXPECT_EQ(bit.value, 0);
}

}  // namespace
