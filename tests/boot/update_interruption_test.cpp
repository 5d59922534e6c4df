// Updates of the data directory interrupted at every kind of step: a child process killed
// (SIGKILL) at points spread over the whole unpacking and commit, and the next start after it;
// write failures (a full disk, an I/O error) injected at those points in-process; a real full
// file system where one can be mounted; and the free-space check. After each, the data
// directory must be exactly the old version or exactly the new one, and the next start must
// read the resource version that matches it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "boot/game_manager.h"
#include "boot/staged_update.h"
#include "boot/unzipper.h"
#include "boot/version_reader.h"
#include "platform/core/engine.h"
#include "script/util.h"
#include "support/test_engine.h"
#include "version_files.h"

namespace {

namespace fs = std::filesystem;
using engine::testing::TempDir;
using engine::testing::TestEngine;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Files = std::map<std::string, std::string>;

constexpr const char* kAppVersion = "1.0.0";

std::string Noise(std::size_t size, std::uint32_t seed) {
  std::string out(size, '\0');
  for (char& c : out) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return out;
}

Files FilesBelow(const fs::path& root) {
  Files files;
  if (!fs::exists(root)) return files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    files[fs::relative(item.path(), root).generic_string()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return files;
}

void WriteFiles(const fs::path& root, const Files& files) {
  for (const auto& [name, content] : files) {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name, std::ios::binary | std::ios::trunc) << content;
  }
}

void WriteZip(const fs::path& file, const Files& entries, const std::vector<std::string>& folders) {
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const std::string& folder : folders) ASSERT_GE(zip_dir_add(archive, folder.c_str(), 0), 0);
  for (const auto& [name, content] : entries) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    ASSERT_NE(source, nullptr);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// `count` points out of 1..total, evenly spread and including both ends.
std::vector<int> Spread(int total, int count) {
  std::set<int> points;
  if (total <= count) {
    for (int i = 1; i <= total; ++i) points.insert(i);
  } else {
    for (int i = 0; i < count; ++i) points.insert(1 + i * (total - 1) / (count - 1));
  }
  return {points.begin(), points.end()};
}

// Runs `work` in a child process that is killed (SIGKILL) at the `killAt`-th call of the fault
// hook it is given. True when the child was killed there; false when it ended first.
bool RunKilledAt(int killAt, const std::function<void(const StagedUpdate::Fault&)>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::atomic<int> calls{0};
    const StagedUpdate::Fault fault = [&calls, killAt](const char*) {
      if (calls.fetch_add(1) + 1 == killAt) ::raise(SIGKILL);
      return 0;
    };
    try {
      work(fault);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// One update scenario: what the data directory holds before, the package, and what it must
// hold after; the packaged record says 1.
struct Scenario {
  const char* name;
  bool installed;  // the old version was installed by an update under this application version
  bool empty;      // the data directory holds no resources yet (every folder is new)
  int oldVersion;
  int newVersion;
};

void PrintTo(const Scenario& s, std::ostream* os) {
  *os << s.name;
}

const Scenario kScenarios[] = {
    {"a second update over an installed one", true, false, 2, 3},
    {"the first update, over the packaged resources", false, false, 1, 2},
    {"the first update into an empty data directory", false, true, 1, 2},
};

class UpdateInterruption : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    const Scenario& s = GetParam();
    {
      TestEngine probe(Config());
      data = Util::DataPath(*probe);
      content = Util::AppContentPathURL(*probe);
    }
    WriteFiles(content, {{"main_version.txt", boot_testing::Record(1)}});
    before = {{"download/stored.bin", "an earlier download"}};
    if (!s.empty) {
      before["lua/Main.lua"] = "old main";
      before["lua/keep.lua"] = "not in the package";
      before["bundles/ui.ab"] = Noise(150'000, 1);
    }
    if (s.installed) {
      before["game.version"] = kAppVersion;
      before["lua/main_version.txt"] = boot_testing::Record(s.oldVersion);
    }
    Files entries = {{"lua/Main.lua", "new main"},
                     {"lua/main_version.txt", boot_testing::Record(s.newVersion)},
                     {"bundles/ui.ab", Noise(150'000, 2)},
                     {"bundles/big.ab", Noise(200'000, 3)},
                     {"lua/feature/new.lua", "a file in a new folder"}};
    for (int i = 0; i < 12; ++i) {
      entries["lua/gen/f" + std::to_string(i) + ".lua"] = std::string(1000 + i * 3000, 'a' + i);
    }
    package = dir.path() / "update.zip";
    WriteZip(package, entries, {"empty/"});
    after = before;
    for (const auto& [name, text] : entries) after[name] = text;
    after["game.version"] = kAppVersion;
  }
  void TearDown() override { VersionReader::Forget(); }

  engine::EngineConfig Config() const {
    engine::EngineConfig config;
    config.application.platform = engine::Platform::IPhone;
    config.application.version = kAppVersion;
    config.application.dataRoot = dir.path() / "root";
    config.application.contentDir = dir.path() / "content";
    return config;
  }
  void Reset() {
    fs::remove_all(fs::path(data).parent_path());
    WriteFiles(data, before);
  }
  struct Outcome {
    std::string error;
    bool outOfSpace = false;
  };
  // The update as the download task has it run.
  Outcome Unpack(const StagedUpdate::Fault& fault) {
    Unzipper job(package.string(), data);
    job.LastRecords.entries = {"lua/main_version.txt"};
    job.LastRecords.files = {{"game.version", kAppVersion}};
    job.Fault = fault;
    job.Run();
    return {job.Error, job.OutOfSpace};
  }
  // The next start: a new engine over the same folders whose GameManager recovers the data
  // directory and reads the resource version, as the version check sends it.
  int NextStart() {
    VersionReader::Forget();
    TestEngine next(Config());
    boot_testing::ConfigureCipher(*next);
    next->CreateObject("GameManager").AddComponent<GameManager>();
    return VersionReader::Version(*next);
  }
  // The data directory holds exactly one version, nothing else lies next to it, and the next
  // start reads that version. Returns true for the new one.
  bool ExpectOneVersion(const std::string& where) {
    const int version = NextStart();
    const Files now = FilesBelow(data);
    const bool isNew = now == after;
    EXPECT_TRUE(isNew || now == before) << where << ": a mix of versions";
    EXPECT_EQ(version, isNew ? GetParam().newVersion : GetParam().oldVersion) << where;
    EXPECT_FALSE(fs::exists(StagedUpdate(data).staging())) << where;
    if (isNew) {
      EXPECT_TRUE(fs::is_directory(fs::path(data) / "empty")) << where;
    } else {
      EXPECT_FALSE(fs::exists(fs::path(data) / "empty")) << where;
      EXPECT_FALSE(fs::exists(fs::path(data) / "lua/feature")) << where;
    }
    return isNew;
  }
  // The fault hook's steps, in order, over one whole update.
  std::vector<std::string> CountSteps() {
    Reset();
    std::vector<std::string> steps;
    std::mutex mutex;
    Unpack([&](const char* step) {
      std::lock_guard<std::mutex> lock(mutex);
      steps.push_back(step);
      return 0;
    });
    EXPECT_TRUE(ExpectOneVersion("uninterrupted"));
    return steps;
  }

  TempDir dir;
  std::string data;
  std::string content;
  fs::path package;
  Files before;
  Files after;
};

TEST_P(UpdateInterruption, AKilledUnpackOrCommitLeavesOneVersionForTheNextStart) {
  const std::vector<std::string> steps = CountSteps();
  const int total = static_cast<int>(steps.size());
  ASSERT_GT(total, 40);
  int killed = 0;
  int finished = 0;
  std::set<std::string> kinds;
  // Points spread over the job, and the first of each kind of step.
  std::vector<int> points = Spread(total, 60);
  for (int i = 0; i < total; ++i) {
    if (std::find(steps.begin(), steps.begin() + i, steps[i]) == steps.begin() + i) {
      points.push_back(i + 1);
    }
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  for (const int point : points) {
    Reset();
    const std::string where = "killed at point " + std::to_string(point) + " of " +
                              std::to_string(total) + " (" + steps[point - 1] + ")";
    ASSERT_TRUE(RunKilledAt(point, [&](const StagedUpdate::Fault& fault) { Unpack(fault); }))
        << where;
    ++killed;
    kinds.insert(steps[point - 1]);
    // A start killed while it recovers, in turn, leaves the same choice to the one after it.
    if (point % 3 == 0) {
      RunKilledAt(2,
                  [&](const StagedUpdate::Fault& fault) { StagedUpdate(data, fault).Recover(); });
    }
    finished += ExpectOneVersion(where) ? 1 : 0;
  }
  // Every kind of step was hit (nothing is moved aside when nothing is replaced), and both
  // outcomes happened.
  EXPECT_THAT(kinds,
              ::testing::IsSupersetOf({"write", "stage", "journal", "move", "done", "cleanup"}));
  if (!GetParam().empty) {
    EXPECT_THAT(kinds, ::testing::Contains("aside"));
  }
  EXPECT_GT(finished, 0);
  EXPECT_LT(finished, killed);
  RecordProperty("interruption_points", killed);
  RecordProperty("steps_per_update", total);
}

TEST_P(UpdateInterruption, AWriteFailureAtAnyStepLeavesTheOldVersion) {
  const std::vector<std::string> steps = CountSteps();
  const int total = static_cast<int>(steps.size());
  for (const int code : {ENOSPC, EIO}) {
    for (const int point : Spread(total, 60)) {
      Reset();
      const std::string where = std::string(code == ENOSPC ? "full disk" : "I/O error") +
                                " at point " + std::to_string(point) + " (" + steps[point - 1] +
                                ")";
      std::atomic<int> calls{0};
      const Outcome result = Unpack([&](const char*) {
        const bool fail = calls.fetch_add(1) + 1 == point;
        return fail ? code : 0;
      });
      if (steps[point - 1] == "cleanup") {
        // Removing the staging folder after the commit cannot fail the update.
        EXPECT_EQ(result.error, "") << where;
        EXPECT_TRUE(ExpectOneVersion(where)) << where;
        continue;
      }
      ASSERT_NE(result.error, "") << where;
      EXPECT_EQ(result.outOfSpace, code == ENOSPC) << where;
      if (code == ENOSPC) {
        EXPECT_THAT(result.error, StartsWith(Unzipper::kNoSpace)) << where;
      }
      EXPECT_FALSE(ExpectOneVersion(where)) << where;
    }
  }
}

TEST_P(UpdateInterruption, TooLittleFreeSpaceFailsBeforeAnythingIsWritten) {
  Reset();
  Unzipper job(package.string(), data);
  std::atomic<int> steps{0};
  job.Fault = [&](const char*) {
    ++steps;
    return 0;
  };
  // The entries need about 480 KB beyond the fixed margin.
  job.FreeSpaceProbe = [] { return Unzipper::kSpaceMargin + (256u << 10); };
  job.Run();
  EXPECT_TRUE(job.OutOfSpace);
  EXPECT_THAT(job.Error, StartsWith(Unzipper::kNoSpace));
  EXPECT_THAT(job.Error, HasSubstr("MB are free"));
  EXPECT_EQ(steps.load(), 0);
  EXPECT_FALSE(fs::exists(StagedUpdate(data).staging()));
  EXPECT_TRUE(FilesBelow(data) == before);

  Unzipper roomy(package.string(), data);
  roomy.LastRecords.files = {{"game.version", kAppVersion}};
  roomy.FreeSpaceProbe = [] { return std::uintmax_t{64} << 20; };
  roomy.Run();
  EXPECT_EQ(roomy.Error, "");
  EXPECT_TRUE(FilesBelow(data) == after);
}

INSTANTIATE_TEST_SUITE_P(Updates, UpdateInterruption, ::testing::ValuesIn(kScenarios));

// The copy of the packaged resources after an application update replaces the whole data
// directory: killed anywhere, the next start finds the old one or the new one.
TEST(ReplaceInterruption, AKilledExtractionLeavesOneDataDirectory) {
  TempDir dir;
  const fs::path data = dir.path() / "root" / "game";
  const Files before = {{"game.version", "0.9.0"}, {"lua/Main.lua", "old"}, {"dl/x.bin", "x"}};
  Files after = {{"lua/Main.lua", "new"}, {"lua/data/a.txt", std::string(70'000, 'a')}};
  for (int i = 0; i < 8; ++i) after["bundles/b" + std::to_string(i)] = Noise(3000, i);
  const auto extract = [&](const StagedUpdate::Fault& fault) {
    StagedUpdate update(data, fault);
    update.Begin();
    for (const auto& [name, text] : after) {
      if (name != "game.version") update.StageText(name, text);
    }
    update.StageText("game.version", kAppVersion);
    update.CommitReplace();
  };
  after["game.version"] = kAppVersion;
  const auto reset = [&] {
    fs::remove_all(dir.path() / "root");
    WriteFiles(data, before);
  };

  reset();
  int total = 0;
  extract([&](const char*) {
    ++total;
    return 0;
  });
  ASSERT_TRUE(FilesBelow(data) == after);
  int finished = 0;
  const std::vector<int> points = Spread(total, 40);
  for (const int point : points) {
    reset();
    ASSERT_TRUE(RunKilledAt(point, extract)) << point;
    StagedUpdate(data).Recover();
    const Files now = FilesBelow(data);
    EXPECT_TRUE(now == before || now == after) << "killed at point " << point;
    EXPECT_FALSE(fs::exists(StagedUpdate(data).staging())) << point;
    finished += now == after ? 1 : 0;
  }
  EXPECT_GT(finished, 0);
  EXPECT_LT(finished, static_cast<int>(points.size()));
  RecordProperty("interruption_points", static_cast<int>(points.size()));
}

// A journal that is there but cannot be read is not taken for a damaged one: guessing would
// push the commit forward over what the journal may say is a roll-back. The recovery fails and
// leaves everything for the next attempt.
TEST(RecoverInterruption, AJournalThatCannotBeReadLeavesTheDataDirectoryAsItIs) {
  TempDir dir;
  const fs::path data = dir.path() / "game";
  const Files before = {{"game.version", "0.9.0"}, {"lua/Main.lua", "old"}};
  WriteFiles(data, before);
  StagedUpdate update(data);
  WriteFiles(update.newTree(), {{"lua/Main.lua", "new"}, {"game.version", kAppVersion}});
  fs::create_directories(update.journal());  // there, but reading it fails

  EXPECT_THROW(update.Recover(), StagingError);
  EXPECT_TRUE(FilesBelow(data) == before);
  EXPECT_TRUE(fs::is_directory(update.journal()));
  EXPECT_EQ(FilesBelow(update.newTree()).size(), 2u);
}

// A real file system that fills up: a small tmpfs (mounting one needs the privilege; without
// it this is skipped and the injected full disk above stands in).
TEST(FullFileSystem, AnUpdateThatDoesNotFitLeavesTheOldVersion) {
  TempDir dir;
  const fs::path mountPoint = dir.path() / "small";
  fs::create_directories(mountPoint);
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mountPoint};
  const fs::path data = mountPoint / "game";
  const Files before = {{"game.version", kAppVersion}, {"lua/Main.lua", "old"}};
  WriteFiles(data, before);
  const fs::path package = dir.path() / "big.zip";
  Files entries;
  for (int i = 0; i < 6; ++i) entries["bundles/b" + std::to_string(i)] = Noise(300'000, i);
  WriteZip(package, entries, {});

  // The check sees the space is short.
  Unzipper checked(package.string(), data.string());
  checked.Run();
  EXPECT_TRUE(checked.OutOfSpace);
  EXPECT_THAT(checked.Error, StartsWith(Unzipper::kNoSpace));
  EXPECT_TRUE(FilesBelow(data) == before);

  // Told there is room, the writes find the disk full.
  Unzipper written(package.string(), data.string());
  written.FreeSpaceProbe = [] { return std::uintmax_t{1} << 40; };
  written.Run();
  EXPECT_TRUE(written.OutOfSpace) << written.Error;
  EXPECT_THAT(written.Error, HasSubstr("No space left on device"));
  EXPECT_TRUE(FilesBelow(data) == before);
  EXPECT_FALSE(fs::exists(mountPoint / "game.staging"));
}

}  // namespace
