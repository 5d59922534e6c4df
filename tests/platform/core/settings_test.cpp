#include "platform/core/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

namespace engine {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class SettingsFileTest : public ::testing::Test {
 protected:
  // The random number in the name keeps test processes that run side by side from writing to the
  // same directory.
  SettingsFileTest()
      : dir_(fs::temp_directory_path() /
             ("settings-test-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(dir_);
  }
  ~SettingsFileTest() override {
    // The error_code overload reports a failed removal instead of throwing; an exception leaving a
    // destructor would end the whole test run.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path Write(const std::string& text) {
    // The name is fixed, so a second Write within one test replaces the first file.
    const fs::path file = dir_ / "settings.json";
    // Binary mode keeps "\n" as one byte on each platform. The stream is a temporary that closes
    // at the end of this statement, so the text is on disk before the path is returned.
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

  fs::path dir_;
};

// Message of the SettingsError thrown by `action`, or "" when nothing is thrown.
std::string ErrorOf(const std::function<void()>& action) {
  // Other exception types are not caught here: they leave the helper and fail the test.
  try {
    action();
  } catch (const SettingsError& e) {
    return e.what();
  }
  return "";
}

TEST_F(SettingsFileTest, LoadsTypedValuesAndFallsBackToDefaults) {
  const auto file = Write(R"({
    "title": "Coin Pusher",
    "window": {"width": 1280, "scale": 1.5, "fullscreen": true},
    "scenes": ["boot", "table"],
    "cleared": null
  })");
  const Settings settings = Settings::Load(file);

  EXPECT_EQ(settings.source(), file.string());
  EXPECT_EQ(settings.GetString("title"), "Coin Pusher");
  EXPECT_EQ(settings.GetInt("window.width"), 1280);
  EXPECT_DOUBLE_EQ(settings.GetDouble("window.scale"), 1.5);
  // A whole number may be read as a double, though the reverse is an error (see
  // WrongTypesNameSourceAndKey).
  EXPECT_DOUBLE_EQ(settings.GetDouble("window.width"), 1280.0);
  EXPECT_TRUE(settings.GetBool("window.fullscreen"));
  EXPECT_THAT(settings.GetStringList("scenes"), ElementsAre("boot", "table"));

  EXPECT_EQ(settings.GetString("missing", "def"), "def");
  EXPECT_EQ(settings.GetInt("window.height", 720), 720);
  EXPECT_DOUBLE_EQ(settings.GetDouble("window.missing.deeper", 2.5), 2.5);
  // The path runs through "title", which is a string. That counts as an absent key and gives the
  // default, not a type error.
  EXPECT_TRUE(settings.GetBool("title.not-an-object", true));
  EXPECT_TRUE(settings.GetStringList("nothing").empty());
  // The key exists but holds null, which reads like a missing key.
  EXPECT_EQ(settings.GetInt("cleared", 9), 9);

  EXPECT_EQ(settings.Find("window.width")->get<int>(), 1280);
  EXPECT_EQ(settings.Find("window.nope"), nullptr);
  // An empty path, or one with an empty part between two dots, matches nothing; it does not yield
  // the root or skip the gap.
  EXPECT_EQ(settings.Find(""), nullptr);
  EXPECT_EQ(settings.Find("window..width"), nullptr);
}

TEST_F(SettingsFileTest, LoadErrorsNameTheFileAndPosition) {
  const fs::path missing = dir_ / "absent.json";
  EXPECT_EQ(ErrorOf([&] { Settings::Load(missing); }),
            missing.string() + ": cannot open settings file");

  struct Case {
    std::string text;
    std::string prefix;
  };
  // A value nested 75,000 deep followed by another key: each copy of the tree would recurse
  // once per level, so the reader refuses it at the bracket past the limit.
  const std::string deep = std::string(75000, '[') + std::string(75000, ']');
  const std::vector<Case> cases = {
      {"{\n  \"a\": 1,\n  \"b\": tru\n}", ":3:11: syntax error"},
      {"{\"a\": 1,}", ":1:9: syntax error"},
      {"", ":1:1: syntax error"},
      {"[1, 2]", ": settings must be a JSON object"},
      {"{\"a\": " + deep + ", \"b\": 1}",
       ":1:518: arrays and objects are nested deeper than 512 levels"},
      {"{\"gravity\": 1e999}", ": number overflow parsing '1e999'"},
  };
  for (const auto& c : cases) {
    const auto file = Write(c.text);
    EXPECT_THAT(ErrorOf([&] { Settings::Load(file); }), StartsWith(file.string() + c.prefix))
        << c.text.substr(0, 40);
  }
}

TEST(SettingsTest, FromJsonRequiresAnObject) {
  EXPECT_EQ(ErrorOf([] { Settings::FromJson(nlohmann::json::array(), "cli"); }),
            "cli: settings must be a JSON object");
}

TEST(SettingsTest, OverrideParsesJsonOrTakesPlainText) {
  struct Case {
    std::string assignment;
    std::string key;
    nlohmann::json expected;
  };
  // The split is at the first '=', so expr=a=b keeps "a=b" as its value. The right side is tried
  // as JSON first and kept as plain text if it does not parse: 25 becomes a number, 1.0.0 a
  // string.
  const std::vector<Case> cases = {
      {"coins=25", "coins", 25},
      {"gravity=-9.5", "gravity", -9.5},
      {"debug=true", "debug", true},
      {"levels=[1,2]", "levels", nlohmann::json::array({1, 2})},
      {"name=\"quoted\"", "name", "quoted"},
      {"name=plain words", "name", "plain words"},
      {"version=1.0.0", "version", "1.0.0"},
      {"empty=", "empty", ""},
      {"expr=a=b", "expr", "a=b"},
      {"window.width=800", "window.width", 800},
      {"new.deep.key=x", "new.deep.key", "x"},
  };
  for (const auto& c : cases) {
    // Settings are rebuilt for each case, so no override sees the result of an earlier one.
    Settings settings = Settings::FromJson({{"window", {{"width", 1}, {"height", 2}}}}, "s.json");
    settings.Override(c.assignment);
    const nlohmann::json* value = settings.Find(c.key);
    // ASSERT stops here on null, because the next check dereferences the pointer.
    ASSERT_NE(value, nullptr) << c.assignment;
    EXPECT_EQ(*value, c.expected) << c.assignment;
    EXPECT_EQ(settings.GetInt("window.height"), 2) << "siblings are kept: " << c.assignment;
  }
}

// Copies share one tree (the shell hands its settings to its services); an override changes
// only the settings it is applied to.
TEST(SettingsTest, CopiesKeepTheirValuesWhenAnotherIsOverridden) {
  Settings original = Settings::FromJson({{"window", {{"width", 1}}}}, "s.json");
  Settings copy = original;
  const nlohmann::json* seen = original.Find("window.width");
  copy.Override("window.width=2");
  original.Override("title=x");
  EXPECT_EQ(original.GetInt("window.width"), 1);
  EXPECT_EQ(seen->get<int>(), 1);
  EXPECT_EQ(copy.GetInt("window.width"), 2);
  EXPECT_EQ(copy.Find("title"), nullptr);
  EXPECT_EQ(original.GetString("title"), "x");
}

TEST(SettingsTest, MalformedOverridesAreRejected) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"no-equals-sign", "must have the form key=value"},
      {"=5", "has an empty key"},
      {"a..b=1", "has an empty key"},
      {".a=1", "has an empty key"},
      {"a.=1", "has an empty key"},
      {"title.size=3", "key 'title' is not an object"},
  };
  for (const auto& c : cases) {
    const std::string& assignment = c.first;
    Settings settings = Settings::FromJson({{"title", "x"}}, "s.json");
    const std::string error = ErrorOf([&] { settings.Override(assignment); });
    EXPECT_THAT(error, StartsWith("s.json: ")) << assignment;
    EXPECT_THAT(error, HasSubstr(c.second)) << assignment;
    // A rejected override must leave the tree untouched; a..b=1, for example, may not leave a new
    // "a" behind.
    EXPECT_EQ(settings.root(), nlohmann::json({{"title", "x"}})) << assignment;
  }
}

TEST(SettingsTest, WrongTypesNameSourceAndKey) {
  // The value of "huge" is 2^64 - 1, an integer in JSON but above the signed 64-bit maximum of
  // 9223372036854775807. "list" is an array whose second element is a number, so one bad element
  // rejects the whole list.
  const Settings settings = Settings::FromJson(
      {{"n", 3}, {"f", 2.5}, {"s", "text"}, {"list", {"a", 1}}, {"huge", 18446744073709551615u}},
      "settings.json");
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { settings.GetString("n"); }, "settings.json: key 'n' must be a string"},
      {[&] { settings.GetInt("f"); }, "settings.json: key 'f' must be an integer"},
      {[&] { settings.GetInt("huge"); },
       "settings.json: key 'huge' must be an integer in the 64-bit range"},
      {[&] { settings.GetDouble("s"); }, "settings.json: key 's' must be a number"},
      {[&] { settings.GetBool("n"); }, "settings.json: key 'n' must be true or false"},
      {[&] { settings.GetStringList("list"); },
       "settings.json: key 'list' must be a list of strings"},
      {[&] { settings.GetStringList("s"); }, "settings.json: key 's' must be a list of strings"},
  };
  for (const auto& [action, message] : cases) EXPECT_EQ(ErrorOf(action), message);
}

TEST(SettingsTest, ErrorsNameTheOverrideThatGaveTheValueWithoutItsValue) {
  Settings settings = Settings::FromJson(
      {{"threadManager", {{"workers", 2}}}, {"physics", {{"gravity", {0, -9.81, 0}}}}},
      "settings.json");
  settings.Override("threadManager.workers=\"lots\"");
  settings.Override(R"(http={"connectTimeoutSeconds": "soon"})");
  settings.Override("threadManager.workers=s3cret");
  const std::vector<std::pair<std::string, std::string>> cases = {
      // The last override of a key names it; the value (maybe a key) stays out.
      {"threadManager.workers", "--set threadManager.workers"},
      // A group set whole names the group for every key below it.
      {"http.connectTimeoutSeconds", "--set http"},
      // Keys beside an override, above it or only sharing a prefix of a name are the file's.
      {"physics.gravity", "settings.json"},
      {"threadManager", "settings.json"},
      {"threadManager.work", "settings.json"},
  };
  for (const auto& [key, source] : cases) EXPECT_EQ(settings.SourceOf(key), source) << key;
  EXPECT_EQ(ErrorOf([&] { settings.GetInt("threadManager.workers"); }),
            "--set threadManager.workers: key 'threadManager.workers' must be an integer");
  EXPECT_EQ(ErrorOf([&] { settings.GetDouble("http.connectTimeoutSeconds"); }),
            "--set http: key 'http.connectTimeoutSeconds' must be a number");
  // A copy (the engine's service) keeps where its values came from.
  const Settings copy = settings;
  EXPECT_EQ(copy.SourceOf("http.maxRedirects"), "--set http");
}

}  // namespace
}  // namespace engine
