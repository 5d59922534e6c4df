/*
 * Checks the queue of delayed calls: After stores a function with the current time and a delay,
 * and RunDue runs those that are due. The tests move time on with Step and call RunDue by hand,
 * passing a flag that can stop the run.
 */
#include "platform/sdk/delayed_calls.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_engine.h"

namespace engine::stand_in {
namespace {

TEST(DelayedCallsTest, CallsRunInALaterFrameInTheOrderOfTheirTimes) {
  testing::TestEngine test;
  DelayedCalls calls;
  const bool alive = true;
  std::vector<std::string> ran;
  std::vector<std::string> errors;
  test->log().AddReceiver([&](const std::string& message, const std::string&, LogLevel level) {
    if (level >= LogLevel::Error) errors.push_back(message);
  });
  calls.After(test->time(), 0.0, [&] { ran.push_back("now"); });
  calls.After(test->time(), 0.5, [&] { ran.push_back("late"); });
  // Shares its time with the next call and is scheduled first, so "soon" in the result shows that
  // a throw is logged without ending the run.
  calls.After(test->time(), 0.1, [&] { throw std::runtime_error("boom"); });
  calls.After(test->time(), 0.1, [&] {
    ran.push_back("soon");
    calls.After(test->time(), 0.0, [&] { ran.push_back("next frame"); });
  });
  calls.RunDue(*test, alive, "test call");
  EXPECT_TRUE(ran.empty()) << "a call ran in the frame that scheduled it";
  // One second makes all four calls due. The one added from inside "soon" has no delay, yet waits
  // for the next frame.
  test->Step(1.0);
  calls.RunDue(*test, alive, "test call");
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "soon", "late"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("test call failed: boom"), std::string::npos) << errors[0];
  test->Step(0.02);
  calls.RunDue(*test, alive, "test call");
  EXPECT_EQ(ran.back(), "next frame");
}

// Both calls are due together and run in scheduling order. The flag is looked at again after the
// first call clears it, so the second never runs.
TEST(DelayedCallsTest, ACallThatShutsItsServiceDownStopsTheRest) {
  testing::TestEngine test;
  DelayedCalls calls;
  bool alive = true;
  int ran = 0;
  calls.After(test->time(), 0.0, [&] { alive = false; });
  calls.After(test->time(), 0.0, [&] { ++ran; });
  test->Step(0.02);
  calls.RunDue(*test, alive, "test call");
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace engine::stand_in
