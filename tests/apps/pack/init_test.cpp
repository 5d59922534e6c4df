// pusher-pack init: a new game's folder with its own cipher key, never written over another.

#include "apps/pack/init.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "support/test_engine.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A missing or malformed file makes parse throw, since an unopened stream gives it no JSON value
// to read. The scene loop below relies on that to report both faults.
nlohmann::json ReadJson(const fs::path& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

TEST(InitContentTest, WritesAGameWithItsOwnCipherAndEveryScene) {
  engine::testing::TempDir tmp;
  const pack::InitResult first = pack::InitContent(tmp.path() / "a");
  // The streamed front() is evaluated only when the assertion fails, which is when the list has an
  // entry to show.
  ASSERT_TRUE(first.errors.empty()) << first.errors.front();
  const pack::InitResult second = pack::InitContent(tmp.path() / "b");
  ASSERT_TRUE(second.errors.empty());

  const nlohmann::json a = ReadJson(tmp.path() / "a" / "settings.json");
  const nlohmann::json b = ReadJson(tmp.path() / "b" / "settings.json");
  // regex_match must match the whole string, so each value has to be exactly eight ASCII letters
  // or digits.
  const std::regex key("[A-Za-z0-9]{8}");
  for (const char* part : {"key", "iv"}) {
    const std::string value = a["cipher"][part];
    EXPECT_TRUE(std::regex_match(value, key)) << value;
  }
  EXPECT_NE(a["cipher"], b["cipher"]);  // each game its own
  EXPECT_NE(a["cipher"]["key"], a["cipher"]["iv"]);
  EXPECT_EQ(a["platform"], "desktop-editor");
  // Every scene of the build list is there and parses; the loading scene brings in "Main".
  for (const std::string scene : a["scenes"]) {
    EXPECT_NO_THROW(ReadJson(tmp.path() / "a" / scene)) << scene;
  }
  // dump() without an indent puts no spaces around the colon, so the search below works however
  // the scene file itself is laid out.
  const std::string loading = ReadJson(tmp.path() / "a" / "scenes/SceneLoading.json").dump();
  EXPECT_THAT(loading, HasSubstr(R"("sceneName":"Main")"));
  EXPECT_TRUE(fs::is_regular_file(tmp.path() / "a" / "MyPlugins/Tessel/Lua/Main.lua"));
  EXPECT_TRUE(fs::is_regular_file(tmp.path() / "a" / "StreamingAssets/StreamingAssets"));
}

TEST(InitContentTest, NeverWritesIntoAFolderThatHoldsSomething) {
  engine::testing::TempDir tmp;
  tmp.Write("game/notes.txt", "mine");
  const pack::InitResult result = pack::InitContent(tmp.path() / "game");
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_THAT(result.errors[0], HasSubstr("is not empty"));
  // The refusal has to come before the first write, or the user's folder would be left with part
  // of a game in it.
  EXPECT_FALSE(fs::exists(tmp.path() / "game" / "settings.json"));
  tmp.Write("file", "x");
  // at(0) throws on an empty list, so a missing error fails the test instead of reading past the
  // end.
  EXPECT_THAT(pack::InitContent(tmp.path() / "file").errors.at(0), HasSubstr("is a file"));
}

}  // namespace
