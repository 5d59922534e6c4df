/*
 * Checks a store of typed key and value settings kept in an SQLite file, including what happens
 * when the process dies or the file is damaged. The fixture gives each test its own temporary
 * folder and collects the log lines, since problems show up as return values and messages, not
 * exceptions. Tests usually open the store, write, and read back, some of them after closing it or
 * from another process. Others prepare a broken file or path first, then check what opening it
 * does. The in-memory store is tested last, as the fallback when no file can be opened.
 */
#include "platform/core/prefs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

struct Line {
  std::string message;
  LogLevel level;
};

class PrefsTest : public ::testing::Test {
 protected:
  // The random name keeps test runs apart. The nested folder is not created here, so opening the
  // store has to create it.
  PrefsTest()
      : dir_(fs::temp_directory_path() / ("prefs-test-" + std::to_string(std::random_device{}()))),
        file_(dir_ / "nested" / "prefs.db") {
    log_.AddReceiver([this](const std::string& message, const std::string&, LogLevel level) {
      lines_.push_back({message, level});
    });
  }
  ~PrefsTest() override {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::unique_ptr<Prefs> OpenStore() {
    auto prefs = Prefs::Open(file_, log_);
    // ASSERT_NE would need a void function, so callers have to repeat the null check with
    // ASSERT_NE before using the result.
    EXPECT_NE(prefs, nullptr);
    return prefs;
  }

  // Runs SQL on the store file through a separate connection, as another program would.
  void RunSql(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    // Closed before the result is checked, because a failed ASSERT returns at once and would leave
    // the connection open.
    sqlite3_close(db);
    ASSERT_EQ(code, SQLITE_OK) << sql;
  }

  std::vector<Line> LinesAt(LogLevel level) const {
    std::vector<Line> result;
    for (const auto& line : lines_) {
      if (line.level == level) result.push_back(line);
    }
    return result;
  }

  Log log_;
  std::vector<Line> lines_;
  // Must stay declared before file_, whose initialiser reads it.
  fs::path dir_;
  fs::path file_;
};

TEST_F(PrefsTest, StoresTypedValuesWithDefaults) {
  auto prefs = OpenStore();
  ASSERT_NE(prefs, nullptr);

  EXPECT_EQ(prefs->GetInt("coins"), 0);
  EXPECT_EQ(prefs->GetInt("coins", 7), 7);
  EXPECT_EQ(prefs->GetFloat("volume", 0.5f), 0.5f);
  EXPECT_EQ(prefs->GetString("name"), "");
  EXPECT_EQ(prefs->GetString("name", "guest"), "guest");
  EXPECT_FALSE(prefs->HasKey("coins"));

  EXPECT_TRUE(prefs->SetInt("coins", -42));
  EXPECT_TRUE(prefs->SetInt("max", std::numeric_limits<int>::max()));
  EXPECT_TRUE(prefs->SetFloat("volume", 0.25f));
  EXPECT_TRUE(prefs->SetFloat("inf", std::numeric_limits<float>::infinity()));
  // SQLite turns a bound NaN into NULL, so it takes special care to store one. The default of 1
  // given on reading would show if the value had been lost.
  EXPECT_TRUE(prefs->SetFloat("nan", std::nanf("")));
  EXPECT_TRUE(prefs->SetString("name", "Ann"));
  EXPECT_TRUE(prefs->SetString("blank", ""));

  EXPECT_EQ(prefs->GetInt("coins"), -42);
  EXPECT_EQ(prefs->GetInt("max"), std::numeric_limits<int>::max());
  EXPECT_EQ(prefs->GetFloat("volume"), 0.25f);
  EXPECT_EQ(prefs->GetFloat("inf"), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(prefs->GetFloat("nan", 1.0f)));
  EXPECT_EQ(prefs->GetString("name"), "Ann");
  // A stored empty string counts as a value and must not be mistaken for a missing key.
  EXPECT_EQ(prefs->GetString("blank", "x"), "");
  EXPECT_TRUE(prefs->HasKey("blank"));

  prefs->DeleteKey("coins");
  EXPECT_FALSE(prefs->HasKey("coins"));
  EXPECT_EQ(prefs->GetInt("coins", 3), 3);
  EXPECT_TRUE(prefs->HasKey("name"));

  prefs->DeleteAll();
  EXPECT_FALSE(prefs->HasKey("name"));
  EXPECT_FALSE(prefs->HasKey("volume"));
  // Reading missing keys is normal and leaves no trace in the log.
  EXPECT_THAT(lines_, IsEmpty());
}

TEST_F(PrefsTest, GetOfAnotherTypeReturnsTheDefault) {
  auto prefs = OpenStore();
  ASSERT_NE(prefs, nullptr);
  prefs->SetInt("i", 5);
  prefs->SetFloat("f", 1.5f);
  prefs->SetString("s", "12");

  EXPECT_EQ(prefs->GetFloat("i", -1.0f), -1.0f);
  EXPECT_EQ(prefs->GetString("i", "d"), "d");
  EXPECT_EQ(prefs->GetInt("f", -1), -1);
  EXPECT_EQ(prefs->GetString("f", "d"), "d");
  // Text that looks like a number is not parsed, just as 5 above is not turned into 5.0 or "5".
  EXPECT_EQ(prefs->GetInt("s", -1), -1);
  EXPECT_EQ(prefs->GetFloat("s", -1.0f), -1.0f);

  // Setting another type replaces the value and its type.
  prefs->SetString("i", "now text");
  EXPECT_EQ(prefs->GetInt("i", -1), -1);
  EXPECT_EQ(prefs->GetString("i"), "now text");
}

TEST_F(PrefsTest, UnusualKeysAndValuesSurviveReopening) {
  // Covers quotes, text beyond ASCII, SQL inside a key, the empty key and wildcard characters.
  // Each value contains its key and index, so mixed-up entries would show.
  const std::vector<std::string> keys = {
      "plain", "it's", "\"quoted\"", "ключ", "🪙 coins", "a'); DROP TABLE prefs; --", "", "x%_*"};
  {
    // The inner block closes this store, so the values read later come from the file.
    auto prefs = OpenStore();
    ASSERT_NE(prefs, nullptr);
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_TRUE(prefs->SetString(keys[i], keys[i] + " value " + std::to_string(i)));
    }
    EXPECT_TRUE(prefs->SetInt("count", 99));
  }
  auto prefs = OpenStore();
  ASSERT_NE(prefs, nullptr);
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(prefs->GetString(keys[i]), keys[i] + " value " + std::to_string(i)) << keys[i];
  }
  EXPECT_EQ(prefs->GetInt("count"), 99);
  EXPECT_FALSE(prefs->HasKey("x"));  // no pattern matching on keys
}

TEST_F(PrefsTest, ASetSurvivesTheProcessCrashingRightAfter) {
  // The fork comes before any store is opened, because an SQLite connection must not be carried
  // into a child process.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    Log childLog;
    auto prefs = Prefs::Open(file_, childLog);
    const bool ok = prefs && prefs->SetInt("high-score", 1234) && prefs->SetString("who", "Bo");
    // Leaving this way also keeps the child from running the fixture's cleanup, which would delete
    // the folder the parent is about to read.
    _exit(ok ? 0 : 1);  // no destructors: the store is never closed
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit status has a meaning only if the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  auto prefs = OpenStore();
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(prefs->GetInt("high-score"), 1234);
  EXPECT_EQ(prefs->GetString("who"), "Bo");
}

// Writes a store with enough rows to span many pages, then overwrites its middle pages.
void WriteDamagedStore(const fs::path& file) {
  Log log;
  {
    // The block closes the store before its file is measured and overwritten.
    auto prefs = Prefs::Open(file, log);
    ASSERT_NE(prefs, nullptr);
    for (int i = 0; i < 2000; ++i) {
      prefs->SetString("key-" + std::to_string(i), std::string(100, 'v'));
    }
  }
  const auto size = fs::file_size(file);
  // Above 64 KiB, the middle lies at least 32 KiB in and 16 KiB of junk ends before the file does.
  // The start stays intact, so the file still looks like a database.
  ASSERT_GT(size, 64u * 1024u);
  std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
  stream.seekp(static_cast<std::streamoff>(size / 2));
  const std::string junk(16 * 1024, '\x5a');
  stream.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

void WriteGarbage(const fs::path& file) {
  // No store has been opened here, so the folder has to be created by hand.
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << std::string(5000, '#') << "not a database";
}

TEST_F(PrefsTest, CorruptFilesAreMovedAsideAndAFreshStoreStarts) {
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> cases = {
      {"garbage", WriteGarbage},
      {"damaged pages", WriteDamagedStore},
  };
  for (const auto& [name, damage] : cases) {
    SCOPED_TRACE(name);
    // Clears the file moved aside by the previous case, which would otherwise push this one to a
    // numbered name.
    fs::remove_all(dir_);
    lines_.clear();
    damage(file_);
    // A side file from the damaged run goes along with it.
    std::ofstream(fs::path(file_.string() + "-shm")) << "stale";

    auto prefs = OpenStore();
    ASSERT_NE(prefs, nullptr);
    const fs::path aside = file_.string() + ".corrupt";
    EXPECT_TRUE(fs::exists(aside));
    EXPECT_FALSE(fs::exists(file_.string() + "-shm.corrupt"));
    const auto warnings = LinesAt(LogLevel::Warning);
    // One warning has to name both the original file and the place it was moved to.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0].message, AllOf(HasSubstr(file_.string()), HasSubstr(aside.string())));

    // Nothing is rescued from the damaged file, not even rows on pages that were left alone.
    EXPECT_FALSE(prefs->HasKey("key-1"));
    EXPECT_TRUE(prefs->SetInt("fresh", 1));
    EXPECT_EQ(prefs->GetInt("fresh"), 1);
  }
}

TEST_F(PrefsTest, AnOccupiedAsideNameGetsANumber) {
  WriteGarbage(file_);
  std::ofstream(fs::path(file_.string() + ".corrupt")) << "older";
  std::ofstream(fs::path(file_.string() + ".corrupt.1")) << "older still";

  auto prefs = OpenStore();
  ASSERT_NE(prefs, nullptr);
  // Both .corrupt and .corrupt.1 are taken, so the first free number is 2.
  EXPECT_TRUE(fs::exists(file_.string() + ".corrupt.2"));
  const auto warnings = LinesAt(LogLevel::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0].message, HasSubstr(file_.string() + ".corrupt.2"));
}

TEST_F(PrefsTest, StoreFailuresAreReportedNotThrown) {
  auto prefs = OpenStore();
  ASSERT_NE(prefs, nullptr);
  ASSERT_TRUE(prefs->SetInt("kept", 1));
  // Pulls the table out from under the open store, so that its next statements fail.
  RunSql("DROP TABLE prefs");

  EXPECT_FALSE(prefs->SetInt("coins", 3));
  EXPECT_FALSE(prefs->SetString("name", "secret-token-value"));
  EXPECT_EQ(prefs->GetInt("kept", -1), -1);
  const auto errors = LinesAt(LogLevel::Error);
  // Two failed writes and one failed read give at least three errors; the store may log more.
  ASSERT_GE(errors.size(), 3u);
  EXPECT_THAT(errors[0].message, AllOf(HasSubstr("coins"), HasSubstr(file_.string())));
  // Messages name the key but must not reveal the value, so the lines of all levels are searched.
  for (const auto& line : lines_) EXPECT_THAT(line.message, Not(HasSubstr("secret-token-value")));
}

TEST_F(PrefsTest, OpenFailsCleanlyAndTheInMemoryFallbackWorks) {
  fs::create_directories(dir_);
  // A plain file in the folder's place makes creating the path fail, whatever rights the test runs
  // with.
  std::ofstream(dir_ / "blocker") << "a file where a folder should be";
  EXPECT_EQ(Prefs::Open(dir_ / "blocker" / "prefs.db", log_), nullptr);
  const auto errors = LinesAt(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0].message, HasSubstr("blocker"));

  auto fallback = Prefs::OpenInMemory(log_);
  ASSERT_NE(fallback, nullptr);
  EXPECT_TRUE(fallback->SetInt("coins", 5));
  EXPECT_EQ(fallback->GetInt("coins"), 5);
  fallback->Save();
  EXPECT_EQ(Prefs::OpenInMemory(log_)->GetInt("coins", -1), -1);  // nothing is shared or kept
  // Still the one error from the failed open, so Save on the in-memory store reported none.
  EXPECT_EQ(LinesAt(LogLevel::Error).size(), 1u);
}

}  // namespace
}  // namespace engine
