#include "platform/sdk/stand_in_settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace engine::stand_in {
namespace {

Settings Read(const char* json) {
  return Settings::FromJson(nlohmann::json::parse(json), "settings.json");
}

TEST(StandInSettingsTest, SecondsAreReadOrRefusedWithTheKeyNamed) {
  struct Case {
    const char* json;
    bool positive;
    double seconds;     // when accepted
    const char* error;  // when refused
  };
  // The empty object takes the fallback of 1.5 passed below. Zero appears twice because it is
  // accepted or refused by the positive flag alone.
  const Case cases[] = {
      {"{}", false, 1.5, nullptr},
      {R"({"s": 0})", false, 0.0, nullptr},
      {R"({"s": 0.25})", true, 0.25, nullptr},
      {R"({"s": -1})", false, 0, "settings.json: key 's' must be a non-negative number of seconds"},
      {R"({"s": 0})", true, 0, "settings.json: key 's' must be a positive number of seconds"},
  };
  for (const Case& c : cases) {
    const Settings settings = Read(c.json);
    if (c.error == nullptr) {
      EXPECT_DOUBLE_EQ(ReadSeconds(settings, "s", 1.5, c.positive), c.seconds) << c.json;
      continue;
    }
    try {
      ReadSeconds(settings, "s", 1.5, c.positive);
      // Reached only if nothing was thrown; it records a failure and lets the remaining cases run.
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const SettingsError& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.json;
    }
  }
}

TEST(StandInSettingsTest, OutcomesAreCheckedAndGivenInTurnWithTheLastRepeating) {
  const std::vector<std::string> allowed = {"success", "cancel"};
  EXPECT_EQ(ReadOutcomes(Read("{}"), "o", {"success"}, allowed),
            std::vector<std::string>{"success"});
  const std::vector<std::string> list =
      ReadOutcomes(Read(R"({"o": ["cancel", "success"]})"), "o", {"success"}, allowed);
  // The caller keeps the position, starting at 0, and NextOutcome moves it. With two entries, the
  // third and fourth calls stay on the last one, "success".
  std::size_t cursor = 0;
  std::vector<std::string> given;
  for (int i = 0; i < 4; ++i) given.push_back(NextOutcome(list, cursor));
  EXPECT_EQ(given, (std::vector<std::string>{"cancel", "success", "success", "success"}));

  struct Case {
    const char* json;
    const char* error;
  };
  // An empty outcome gets its own message rather than the list of allowed ones.
  const Case refused[] = {
      {R"({"o": ["maybe"]})", "settings.json: key 'o' entry 'maybe' is not one of success, cancel"},
      {R"({"o": [""]})", "settings.json: key 'o' holds an empty outcome"},
  };
  for (const Case& c : refused) {
    try {
      ReadOutcomes(Read(c.json), "o", {"success"}, allowed);
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const SettingsError& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.json;
    }
  }
  // Without a list of allowed outcomes any text but the empty one is taken.
  EXPECT_EQ(ReadOutcomes(Read(R"({"o": ["noFill"]})"), "o", {"fill"}, {}),
            std::vector<std::string>{"noFill"});
}

}  // namespace
}  // namespace engine::stand_in
