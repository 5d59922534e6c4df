#include "platform/sdk/desktop_advertising_id.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/settings.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kNotAvailable = "advertising identifier not available on this platform";

Settings MakeSettings(nlohmann::json advertisingId) {
  nlohmann::json root = nlohmann::json::object();
  // A null leaves the key out altogether, so the cases can tell a missing section from an empty
  // object. The file name passed below is the prefix the error tests look for.
  if (!advertisingId.is_null()) root["advertisingId"] = std::move(advertisingId);
  return Settings::FromJson(std::move(root), "settings.json");
}

class DesktopAdvertisingIdTest : public ::testing::Test {
 protected:
  // The engine holds the service, so the returned reference must not be used once a test has set
  // the service to nullptr.
  AdvertisingIdService& Install(nlohmann::json advertisingId) {
    DesktopAdvertisingId::Install(*engine, MakeSettings(std::move(advertisingId)));
    AdvertisingIdService* service = engine->FindService<AdvertisingIdService>();
    EXPECT_NE(service, nullptr);
    return *service;
  }
  // Requests once and returns the callback's record of answers.
  std::shared_ptr<std::vector<AdvertisingIdAnswer>> Request(AdvertisingIdService& service) {
    // The callback shares ownership of the record, so it stays valid whether the test or the
    // service lets go first.
    auto answers = std::make_shared<std::vector<AdvertisingIdAnswer>>();
    service.RequestAdvertisingId(
        [answers](const AdvertisingIdAnswer& a) { answers->push_back(a); });
    return answers;
  }

  TestEngine engine;
};

struct DelayCase {
  const char* name;
  double delaySeconds;
  double dt;
  double timeScale;
  // Frame 1 is the first step after the request.
  int answeredInFrame;  // 1-based
};

class AdvertisingIdDelayTest : public DesktopAdvertisingIdTest,
                               public ::testing::WithParamInterface<DelayCase> {};

// Runs three frames past the expected one, so a late second answer would also fail.
TEST_P(AdvertisingIdDelayTest, AnswersInTheFirstFrameThatIsLateEnough) {
  const DelayCase& c = GetParam();
  ASSERT_TRUE(engine->time().SetTimeScale(c.timeScale));
  // nlohmann reads a braced list of pairs that start with strings as an object, here
  // {"delaySeconds": value}.
  auto answers = Request(Install({{"delaySeconds", c.delaySeconds}}));
  EXPECT_TRUE(answers->empty());  // never from inside the request
  for (int frame = 1; frame <= c.answeredInFrame + 3; ++frame) {
    engine->Step(c.dt);
    EXPECT_EQ(answers->size(), frame < c.answeredInFrame ? 0u : 1u) << "frame " << frame;
  }
}

// With a delay of 0.5 and steps of 0.25 the answer is due in frame 2. Three steps of 0.1 add up to
// slightly more than 0.3 in doubles, so frame 3 must do and rounding may not push it to frame 4. A
// time scale of 0 stops game time, yet 4 * 0.25 still reaches the delay of 1.0, so the wait counts
// unscaled time. A zero delay is met even by a step of 0 seconds.
INSTANTIATE_TEST_SUITE_P(Cases, AdvertisingIdDelayTest,
                         ::testing::Values(DelayCase{"NoDelay", 0.0, 0.25, 1.0, 1},
                                           DelayCase{"NoDelayZeroFrames", 0.0, 0.0, 1.0, 1},
                                           DelayCase{"HalfSecond", 0.5, 0.25, 1.0, 2},
                                           DelayCase{"TenthsAddUp", 0.3, 0.1, 1.0, 3},
                                           DelayCase{"RealTimeNotGameTime", 1.0, 0.25, 0.0, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopAdvertisingIdTest, ARequestMadeDuringAFrameIsAnsweredInALaterFrame) {
  AdvertisingIdService& service = Install(nlohmann::json::object());
  std::shared_ptr<std::vector<AdvertisingIdAnswer>> answers;
  // The hook asks during the first step and the guard keeps it from asking again in the second.
  // Even with no delay, the answer has to wait for the step after the one that made the request.
  const Engine::HookId hook = engine->AddHook(FramePhase::Input, [&] {
    if (!answers) answers = Request(service);
  });
  engine->Step(0.25);
  ASSERT_TRUE(answers);
  EXPECT_TRUE(answers->empty());
  engine->Step(0.25);
  EXPECT_EQ(answers->size(), 1u);
  // The hook refers to locals of this test, while the engine belongs to the fixture and lives
  // longer.
  engine->RemoveHook(hook);
}

TEST_F(DesktopAdvertisingIdTest, NeverMeansNoAnswer) {
  AdvertisingIdService& service = Install({{"never", true}, {"identifier", "abc"}});
  auto answers = Request(service);
  for (int i = 0; i < 50; ++i) engine->Step(0.25);
  EXPECT_TRUE(answers->empty());
  // The request is dropped at once rather than kept waiting, so repeated requests cannot pile up.
  // The cast relies on Install having registered this concrete class.
  EXPECT_EQ(static_cast<DesktopAdvertisingId&>(service).pendingRequests(), 0u);
}

TEST_F(DesktopAdvertisingIdTest, TheAnswerComesFromTheSettings) {
  struct Case {
    nlohmann::json settings;
    std::string identifier;
    bool trackingEnabled;
    std::string error;
  };
  // The standard error fills in only when neither an identifier nor an error is configured; a null
  // identifier counts as absent. An explicit empty error replaces it, giving an answer with no
  // identifier and no error. An identifier and an error may also be reported together.
  const std::vector<Case> cases = {
      {nullptr, "", false, kNotAvailable},
      {nlohmann::json::object(), "", false, kNotAvailable},
      {{{"identifier", "6f1e-42"}, {"trackingEnabled", true}}, "6f1e-42", true, ""},
      {{{"identifier", "6f1e-42"}, {"error", "limited"}}, "6f1e-42", false, "limited"},
      {{{"error", ""}}, "", false, ""},
      {{{"identifier", nullptr}}, "", false, kNotAvailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.dump());
    // Each case gets its own engine, declared before the service so that it is destroyed after it.
    // The service is not registered here; constructing it is enough for it to be driven by Step.
    TestEngine local;
    DesktopAdvertisingId service(*local, MakeSettings(c.settings));
    std::vector<AdvertisingIdAnswer> answers;
    service.RequestAdvertisingId([&](const AdvertisingIdAnswer& a) { answers.push_back(a); });
    local->Step(0.1);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].identifier, c.identifier);
    EXPECT_EQ(answers[0].trackingEnabled, c.trackingEnabled);
    EXPECT_EQ(answers[0].error, c.error);
  }
}

// Bad settings are refused in the constructor, before a request can be made. The message has to
// name both the file and the full key, so that a user can find the entry.
TEST_F(DesktopAdvertisingIdTest, MalformedSettingsAreReported) {
  struct Case {
    nlohmann::json settings;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"abc", "key 'advertisingId' must be an object"},
      {{{"identifier", 42}}, "key 'advertisingId.identifier' must be a string"},
      {{{"trackingEnabled", "yes"}}, "advertisingId.trackingEnabled"},
      {{{"delaySeconds", -1.0}}, "key 'advertisingId.delaySeconds' must be a non-negative number"},
      {{{"delaySeconds", "soon"}}, "advertisingId.delaySeconds"},
      {{{"never", 1}}, "advertisingId.never"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.dump());
    try {
      DesktopAdvertisingId service(*engine, MakeSettings(c.settings));
      // Reached only if the constructor did not throw, which means the bad value was accepted.
      ADD_FAILURE() << "accepted";
    } catch (const SettingsError& e) {
      EXPECT_THAT(e.what(), HasSubstr("settings.json: "));
      EXPECT_THAT(e.what(), HasSubstr(c.error));
    }
  }
  engine->Step(0.1);  // no hook was left behind by the refused services
}

// The first request is made at time 0 and the other two at 0.25, so with a delay of 0.5 they fall
// due at 0.5 and 0.75. The third shares a frame with the second, whose exception must not stop it.
// The remaining steps would reveal a repeated answer.
TEST_F(DesktopAdvertisingIdTest, EveryRequestIsAnsweredOnceInOrder) {
  AdvertisingIdService& service = Install({{"identifier", "id"}, {"delaySeconds", 0.5}});
  std::vector<int> order;
  service.RequestAdvertisingId([&](const AdvertisingIdAnswer&) { order.push_back(1); });
  engine->Step(0.25);
  service.RequestAdvertisingId([&](const AdvertisingIdAnswer&) {
    order.push_back(2);
    throw std::runtime_error("handler broke");  // logged; the others still hear
  });
  service.RequestAdvertisingId([&](const AdvertisingIdAnswer&) { order.push_back(3); });
  std::vector<std::string> problems;
  engine->log().AddReceiver([&](const std::string& message, const std::string&, LogLevel level) {
    // Collects warnings and errors alike. The refused request is logged immediately and the
    // exception only when the answer is delivered, which fixes the order checked below.
    if (level != LogLevel::Info) problems.push_back(message);
  });
  service.RequestAdvertisingId({});  // refused: nothing to call
  for (int i = 0; i < 8; ++i) engine->Step(0.25);
  EXPECT_THAT(order, ElementsAre(1, 2, 3));
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_THAT(problems[0], HasSubstr("without a callback"));
  EXPECT_THAT(problems[1], HasSubstr("handler broke"));
}

TEST_F(DesktopAdvertisingIdTest, ADroppedServiceAnswersNothing) {
  auto answers = Request(Install(nlohmann::json::object()));
  // The request is still waiting here, since no step has run. Dropping the service must also end
  // its part in the engine's frames, or the next step would reach a destroyed object.
  engine->SetService<AdvertisingIdService>(nullptr);
  for (int i = 0; i < 5; ++i) engine->Step(0.25);
  EXPECT_TRUE(answers->empty());
}

TEST_F(DesktopAdvertisingIdTest, ACallbackMayDropTheServiceAndTheRestIsNotCalled) {
  AdvertisingIdService& service = Install(nlohmann::json::object());
  int calls = 0;
  // Both requests are due in the same frame, and the first callback removes the service while it
  // is handing out answers. The delivery loop therefore may not touch the service after a callback
  // without checking that it still exists. The second callback is discarded, and the count stays
  // at 1.
  service.RequestAdvertisingId([&](const AdvertisingIdAnswer&) {
    ++calls;
    engine->SetService<AdvertisingIdService>(nullptr);
  });
  service.RequestAdvertisingId([&](const AdvertisingIdAnswer&) { ++calls; });
  for (int i = 0; i < 5; ++i) engine->Step(0.25);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(engine->FindService<AdvertisingIdService>(), nullptr);
}

}  // namespace
}  // namespace engine::testing
