// FileStorage: indexing a directory, adding downloads, keys and the storage helpers.

#include "download/file_storage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "download/download_util.h"
#include "download_fixture.h"
#include "support/test_engine.h"

namespace {

namespace fs = std::filesystem;
using download_test::WriteFile;

// Each test gets its own temp directory, so the files and folders of one test cannot show up in
// the index of another.
class FileStorageTest : public ::testing::Test {
 protected:
  // Forward slashes on every platform let the tests compare a stored path with dir + "/name" as
  // plain text.
  std::string Dir(const std::string& name) const { return (temp.path() / name).generic_string(); }
  engine::testing::TempDir temp;
};

TEST_F(FileStorageTest, TwoFilesOfOneKeyAreIndexedOnceAsListedFirst) {
  const std::string dir = Dir("store");
  WriteFile(dir + "/a.zip", "zip bytes");
  WriteFile(dir + "/a.txt", "text");
  WriteFile(dir + "/b.bin", "12345");
  std::string firstListed;
  // The order of a directory listing is unspecified, so the expected winner between a.zip and
  // a.txt is taken from the same kind of listing instead of being hard-coded.
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().stem() == "a") {
      firstListed = entry.path().generic_string();
      break;
    }
  }
  FileStorage storage("S", 100);
  storage.Create(dir);
  // Three files but two stems, "a" and "b": the key is the file name without its extension.
  ASSERT_EQ(storage.entries().size(), 2u);
  auto a = storage.TryGet("a");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->path, firstListed);
  EXPECT_EQ(a->size, static_cast<std::int64_t>(fs::file_size(firstListed)));
  EXPECT_GT(a->createTime, 0);
  EXPECT_EQ(storage.TryGet("b")->size, 5);
  EXPECT_EQ(storage.Name(), "S");
  EXPECT_EQ(storage.Space(), 100);
}

TEST_F(FileStorageTest, AddOfAMissingFileLeavesTheIndexAlone) {
  const std::string dir = Dir("store");
  WriteFile(dir + "/k.zip", "abc");
  struct Case {
    const char* key;
    bool present;
  } cases[] = {{"absent", false}, {"k", true}};
  for (const auto& c : cases) {
    FileStorage storage("S", 0);
    storage.Create(dir);
    // This is a copy, so the comparison after Add is with the state before it and not with the
    // live index.
    const auto before = storage.entries();
    // A missing file must neither create an entry for "absent" nor replace or drop the one "k"
    // already has.
    storage.Add(c.key, dir + "/missing.zip");
    EXPECT_EQ(storage.Contains(c.key), c.present);
    ASSERT_EQ(storage.entries().size(), before.size());
    if (c.present) {
      EXPECT_EQ(storage.TryGet(c.key)->path, before.at(c.key).path);
    }
  }
}

TEST_F(FileStorageTest, AddRecordsThePathNowAndTheLength) {
  const std::string dir = Dir("store");
  FileStorage storage("S", 0);
  storage.Create(dir);
  WriteFile(dir + "/later.zip", "0123456789");
  // Reading the clock before and after Add brackets createTime. The file is already written by
  // then, so the value has to come from the moment of adding.
  const std::int64_t before = DownloadUtil::LocalTicks(std::chrono::system_clock::now());
  storage.Add("key", dir + "/later.zip");
  const std::int64_t after = DownloadUtil::LocalTicks(std::chrono::system_clock::now());
  auto info = storage.TryGet("key");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->path, dir + "/later.zip");
  EXPECT_EQ(info->size, 10);
  EXPECT_GE(info->createTime, before);
  EXPECT_LE(info->createTime, after);
}

TEST_F(FileStorageTest, CreateOnAMissingDirectoryMakesItThenInitFileInfoPicksUpFiles) {
  const std::string dir = Dir("new/storage");
  FileStorage storage("S", 0);
  storage.Create(dir);
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_TRUE(storage.entries().empty());
  // Create has already indexed the directory while it was empty, so this file stays unknown until
  // InitFileInfo scans again.
  WriteFile(dir + "/x.asset", "x");
  storage.InitFileInfo();
  EXPECT_TRUE(storage.Contains("x"));
  EXPECT_EQ(storage.ConvertToStorageLocal("y/z.txt"), dir + "/y/z.txt");
}

TEST_F(FileStorageTest, CreateRefusesAnEmptyPath) {
  FileStorage storage("S", 0);
  // A plain try block is used because the message is checked too: it has to mention "path".
  try {
    storage.Create("");
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("path"), std::string::npos);
  }
}

TEST_F(FileStorageTest, CurrentSpaceCountsOnlyTheTopLevelFiles) {
  const std::string dir = Dir("store");
  WriteFile(dir + "/a.bin", std::string(100, 'a'));
  WriteFile(dir + "/b.bin", std::string(23, 'b'));
  WriteFile(dir + "/sub/c.bin", std::string(1000, 'c'));
  FileStorage storage("S", 0);
  storage.Create(dir);
  // 100 + 23 = 123. The 1000 bytes in sub/ are left out here and only appear in the recursive sum,
  // 1123.
  EXPECT_EQ(storage.CurrentSpace(), 123);
  EXPECT_EQ(DownloadUtil::GetDirectorySize(dir, true), 1123);
}

TEST_F(FileStorageTest, DeleteAllRemovesTheFilesAndEmptiesTheIndex) {
  const std::string dir = Dir("store");
  WriteFile(dir + "/a.bin", "a");
  WriteFile(dir + "/b.bin", "b");
  FileStorage storage("S", 0);
  storage.Create(dir);
  ASSERT_EQ(storage.entries().size(), 2u);
  storage.DeleteAll();
  EXPECT_TRUE(storage.entries().empty());
  EXPECT_FALSE(fs::exists(dir + "/a.bin"));
  EXPECT_FALSE(fs::exists(dir + "/b.bin"));
  // Only the contents go; the directory stays for later downloads.
  EXPECT_TRUE(fs::is_directory(dir));
}

TEST_F(FileStorageTest, InitFileInfoOnAMissingDirectoryLogsAndKeepsTheIndex) {
  engine::testing::TestEngine engine;
  std::vector<std::string> lines;
  engine->log().AddReceiver(
      [&](const std::string& m, const std::string&, engine::LogLevel) { lines.push_back(m); });
  const std::string dir = Dir("gone");
  FileStorage storage("S", 0, &engine->log());
  storage.Create(dir);
  // Create makes a missing directory, so it has to be removed afterwards to reach the state under
  // test.
  fs::remove_all(dir);
  storage.InitFileInfo();
  EXPECT_TRUE(storage.entries().empty());
  ASSERT_FALSE(lines.empty());
  // Only the last line is compared, since the log may hold other messages before it.
  EXPECT_EQ(lines.back(), "File Storage " + dir + " not create!");
}

}  // namespace
