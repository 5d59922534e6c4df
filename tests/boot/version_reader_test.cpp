// The local resource version: the stored and packaged records, "game.version", and Android's
// packaged content, which this way of reading cannot see.

#include "boot/version_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/net/web_request.h"
#include "script/util.h"
#include "support/test_engine.h"
#include "version_files.h"

namespace {

using boot_testing::Record;
using engine::testing::TestEngine;

class VersionReaderTest : public ::testing::Test {
 protected:
  // The version found is kept outside any engine, so it is dropped on both sides of a test;
  // otherwise one test's answer would serve the next.
  void SetUp() override { VersionReader::Forget(); }
  void TearDown() override { VersionReader::Forget(); }
};

struct StoredCase {
  const char* name;
  std::optional<std::string> gameVersion;  // "game.version"; nullopt: missing; "<dir>": a folder
  std::optional<int> stored;               // "lua/main_version.txt"; nullopt: missing
  std::optional<int> packaged;             // "main_version.txt"; nullopt: missing
  int expected;
};

// The stored record wins only when "game.version" matches the running application, "1.0.0" here,
// and the record is not 0. With stored 7 and packaged 4, "1.0.0" gives 7 while "0.9.0" gives 4.
TEST_F(VersionReaderTest, TheStoredRecordCountsOnlyForTheApplicationVersionThatWroteIt) {
  const StoredCase cases[] = {
      {"first start", std::nullopt, std::nullopt, 4, 4},
      {"resources of this version", "1.0.0", 7, 4, 7},
      {"stored record missing", "1.0.0", std::nullopt, 4, 4},
      {"stored record says 0", "1.0.0", 0, 4, 4},
      {"after an application update", "0.9.0", 7, 4, 4},
      {"nothing at all", std::nullopt, std::nullopt, std::nullopt, 0},
      // Unreadable: read as the empty text, which names no application version.
      {"a folder in place of game.version", "<dir>", 7, 4, 4},
  };
  for (const StoredCase& c : cases) {
    // A new engine alone does not clear the version kept from the previous case.
    VersionReader::Forget();
    TestEngine engine;
    boot_testing::ConfigureCipher(*engine);
    const std::string data = Util::DataPath(*engine);
    const std::string content = Util::AppContentPathURL(*engine);
    auto write = [](const std::string& file, const std::string& text) {
      // Opening a file for writing does not create its folders, and "lua/" may not exist yet.
      std::filesystem::create_directories(std::filesystem::path(file).parent_path());
      std::ofstream(file, std::ios::binary) << text;
    };
    // A missing value compares unequal to the text, so nullopt passes both branches and no file is
    // written.
    if (c.gameVersion == "<dir>") {
      // The inner folder makes "game.version" itself a directory, so it exists but cannot be read
      // as a file.
      std::filesystem::create_directories(data + "game.version/inside");
    } else if (c.gameVersion) {
      write(data + "game.version", *c.gameVersion);
    }
    if (c.stored) write(data + "lua/main_version.txt", Record(*c.stored));
    if (c.packaged) write(content + "main_version.txt", Record(*c.packaged));
    EXPECT_EQ(VersionReader::Version(*engine), c.expected) << c.name;
    // The packaged version ignores the stored record: where Version gives 7, this still gives 4.
    EXPECT_EQ(VersionReader::PackVersion(*engine), c.packaged.value_or(0)) << c.name;
    // A version once found is kept for the run: a record written later does not show. (0 means
    // "unknown" and is looked for again.)
    if (c.expected != VersionReader::initversion) {
      // Together these two files would win a fresh look-up with 99, so getting the old number
      // again shows that the kept one was used.
      write(data + "lua/main_version.txt", Record(99));
      write(data + "game.version", "1.0.0");
      EXPECT_EQ(VersionReader::Version(*engine), c.expected) << c.name;
    }
  }
}

TEST_F(VersionReaderTest, OnAndroidThePackagedRecordReadsAsZeroThoughThePackageHoldsIt) {
  engine::EngineConfig config;
  // The platform has to be set before the engine is built from this configuration.
  config.application.platform = engine::Platform::Android;
  TestEngine engine(config);
  boot_testing::ConfigureCipher(*engine);
  const std::string apk = engine->application().dataPath();  // <content>/base.apk
  boot_testing::WritePackage(apk, "assets/main_version.txt", Record(5));
  const std::string url = Util::AppContentPathURL(*engine) + "main_version.txt";
  ASSERT_TRUE(url.starts_with("jar:file:///")) << url;
  // The record is really there: the web request layer reads it from the package.
  const engine::WebResult direct = engine::WebRequest::ReadNow(url);
  ASSERT_TRUE(direct.ok) << direct.error;
  EXPECT_FALSE(direct.bytes.empty());

  // Nothing is stored in this test, so Version has only the packaged record to fall back on and
  // ends at 0 as well.
  EXPECT_EQ(VersionReader::PackVersion(*engine), 0);
  EXPECT_EQ(VersionReader::Version(*engine), 0);
}

TEST_F(VersionReaderTest, ReadVersionTakesTheVersionOfAValidRecordOnly) {
  TestEngine engine;
  boot_testing::ConfigureCipher(*engine);
  std::vector<std::string> lines;
  engine->log().AddReceiver([&](const std::string& message, const std::string&, engine::LogLevel) {
    lines.push_back(message);
  });
  // Empty text means that no record was found; it gives the initial version instead of throwing.
  EXPECT_EQ(VersionReader::ReadVersion(*engine, ""), VersionReader::initversion);
  EXPECT_EQ(VersionReader::ReadVersion(*engine, R"({"datetime": "x", "version": 12})"), 12);
  EXPECT_THAT(lines,
              ::testing::Contains(R"(jsonstr==================={"datetime": "x", "version": 12})"));
  // Each text breaks one rule: it must be JSON, be an object, and hold a "version" that is a
  // number, is present and fits an int. 99999999999 is above the 32-bit limit of 2147483647.
  for (const char* bad : {"not json", "[1, 2]", R"({"version": "12"})", R"({"datetime": "x"})",
                          R"({"version": 99999999999})"}) {
    EXPECT_THROW(VersionReader::ReadVersion(*engine, bad), VersionRecordError) << bad;
  }
  // The version 3 is good and the brackets balance, yet 75000 nested arrays must end in the same
  // exception. Code that recursed once for each level could run out of stack here.
  const std::string deep = std::string(75000, '[') + std::string(75000, ']');
  EXPECT_THROW(VersionReader::ReadVersion(*engine, R"({"version": 3, "x": )" + deep + "}"),
               VersionRecordError);
}

TEST_F(VersionReaderTest, RecordNamesCannotLeaveTheirFolder) {
  TestEngine engine;
  boot_testing::ConfigureCipher(*engine);
  // A valid record lies one folder above the packaged content, so a name that got out of the
  // folder would return text instead of nothing. Reading "ok" first shows that such a record can
  // be deciphered.
  engine.dir.Write("content/secret.txt", Record(3));
  engine.dir.Write("content/StreamingAssets/ok.txt", Record(3));
  EXPECT_NE(VersionReader::ReadPackJsonFiletoStr(*engine, "ok"), "");
  // These cover a parent step, an absolute path, a climb hidden behind a subfolder, a backslash
  // separator and no name at all.
  for (const char* name : {"../secret", "/etc/passwd", "a/../../secret", "..\\secret", ""}) {
    EXPECT_EQ(VersionReader::ReadPackJsonFiletoStr(*engine, name), "") << name;
    EXPECT_EQ(VersionReader::ReadJsonFiletoStr(*engine, name), "") << name;
  }
}

TEST_F(VersionReaderTest, AnUnreadableRecordIsEmptyText) {
  TestEngine engine;
  boot_testing::ConfigureCipher(*engine);
  // These 21 bytes are not a multiple of the 8-byte cipher block, so deciphering fails. The
  // failure becomes empty text, which PackVersion reports as 0 without throwing.
  engine.dir.Write("content/StreamingAssets/main_version.txt", "not enciphered at all");
  EXPECT_EQ(VersionReader::ReadPackJsonFiletoStr(*engine, "main_version"), "");
  EXPECT_EQ(VersionReader::PackVersion(*engine), 0);
}

}  // namespace
