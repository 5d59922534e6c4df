/*
 * Feeds texts to ReadJson and checks that it gives either a document or an error with the expected
 * message, and that a parse callback may throw its way out.
 */
#include "platform/core/json_read.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

// Nested(3) is "[[[]]]".
std::string Nested(int levels) {
  return std::string(static_cast<std::size_t>(levels), '[') +
         std::string(static_cast<std::size_t>(levels), ']');
}

TEST(ReadJsonTest, RefusesWhatCannotBeUsedSafelyWithItsPlace) {
  struct Case {
    std::string text;
    std::string located;  // empty: the text reads
  };
  // In the fourth case the outer object is level 1 and the text before the nested arrays is 19
  // characters long, so the 512th bracket opens level 513 at column 19 + 512 = 531. The escaped
  // quote checks that brackets are still skipped after it, inside the string.
  const std::vector<Case> cases = {
      {Nested(kMaxJsonDepth), ""},
      {R"({"a": ")" + std::string(2000, '[') + R"("})", ""},  // brackets inside a string
      {Nested(kMaxJsonDepth + 1), "1:513: arrays and objects are nested deeper than 512 levels"},
      {R"({"s": "[{\"", "a": )" + Nested(75000) + "}",
       "1:531: arrays and objects are nested deeper than 512 levels"},
      {"{\n \"a\": 1e999}", "number overflow parsing '1e999'"},
      {"{\n \"a\": tru}",
       "2:10: syntax error while parsing value - invalid literal; last read: '\"a\": tru}'"},
      {"",
       "1:1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
       "literal"},
  };
  for (const Case& c : cases) {
    JsonReadError error;
    const std::optional<nlohmann::json> doc = ReadJson(c.text, error);
    EXPECT_EQ(doc.has_value(), c.located.empty()) << c.text.substr(0, 40);
    if (!doc) {
      EXPECT_EQ(error.Located(c.text), c.located) << c.text.substr(0, 40);
    }
    // The ordered form is read the same way.
    EXPECT_EQ(ReadJson<nlohmann::ordered_json>(c.text, error).has_value(), c.located.empty());
  }
}

TEST(ReadJsonTest, TheCallbackSeesTheEventsAndMayStopTheParse) {
  int keys = 0;
  auto count = [&](int, nlohmann::json::parse_event_t event, nlohmann::json&) {
    // `keys` rises only on key events, since the event is tested first.
    if (event == nlohmann::json::parse_event_t::key && ++keys == 3) {
      throw std::runtime_error("third key");
    }
    return true;
  };
  JsonReadError error;
  EXPECT_TRUE(ReadJson(R"({"a": 1, "b": 2})", error, count));
  // Without the reset, the two keys already counted would make "a" the third. Here "c" is, nested
  // inside "b", and the exception reaches the caller instead of becoming a JsonReadError.
  keys = 0;
  EXPECT_THROW(ReadJson(R"({"a": 1, "b": {"c": 2}})", error, count), std::runtime_error);
}

}  // namespace
}  // namespace engine
