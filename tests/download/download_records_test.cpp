// The records, DownloadUtil and the asset naming rule: tables of inputs and what they give.

#include <gtest/gtest.h>

#include <string>

#include "download/assets_manager.h"
#include "download/big_file_download_worker.h"
#include "download/download_failed_event_arg.h"
#include "download/download_successed_event_arg.h"
#include "download/download_util.h"
#include "download/texture_download_worker.h"
#include "download/worker_pause_snap_shot.h"
#include "script/util.h"
#include "support/test_engine.h"

namespace {

struct FailedProgressCase {
  int readSize;
  int totalSize;
  int progress;
};

TEST(DownloadRecordsTest, FailureProgressIsTruncatedAndZeroForAnUnknownTotal) {
  // The percentage is cut, not rounded: 25,000,000 * 100 / 30,000,000 is 83.3 and gives 83. A
  // total of 0 must give 0 instead of a division by zero. In the fourth row the product is
  // 200,000,000,000, far beyond a 32-bit int, and the quotient 95.2 gives 95.
  const FailedProgressCase cases[] = {
      {12345, 0, 0},
      {25'000'000, 30'000'000, 83},
      {30'000'000, 60'000'000, 50},
      {2'000'000'000, 2'100'000'000, 95},  // needs the 64-bit intermediate
      {0, 10, 0},
      {10, 10, 100},
  };
  for (const auto& c : cases) {
    DownloadFailedEventArg e(7, "u", "l", c.readSize, c.totalSize,
                             DownloadUtil::ExceptionToError("boom"));
    EXPECT_EQ(e.Progress, c.progress) << c.readSize << "/" << c.totalSize;
    EXPECT_EQ(e.DownloadSize, c.readSize);
    EXPECT_EQ(e.TotalSize, c.totalSize);
    // An error made from plain text has no HTTP response behind it, hence the type Other and the
    // empty status code.
    EXPECT_EQ(e.Error.Type, DownloadErrorType::Other);
    EXPECT_EQ(e.Error.ErrorMsg, "boom");
    EXPECT_EQ(e.Error.HttpStatusCode, "");
  }
}

TEST(DownloadRecordsTest, SuccessAlwaysReportsFullProgress) {
  // Zero and the largest int are the ends of the range: even an empty file counts as complete.
  for (int size : {0, 1, 2147483647}) {
    DownloadSuccessedEventArg e(3, "http://h/a", "/tmp/a", size);
    EXPECT_EQ(e.Progress, 100);
    EXPECT_EQ(e.TotalSize, size);
    EXPECT_EQ(e.WorkerID, 3);
    EXPECT_FALSE(e.CanCrossScenes);
  }
}

TEST(DownloadRecordsTest, ASnapshotWithoutUrlCountsAsNone) {
  WorkerPauseSnapShot none;
  EXPECT_TRUE(none.empty());
  // The URL is the only field set here, and it alone makes the snapshot count as present.
  none.Url = "http://h/a.zip";
  EXPECT_FALSE(none.empty());
}

struct WorkerKindCase {
  const char* urlBase;
  const char* urlDetail;
  bool streams;
};

TEST(DownloadUtilTest, OnlyAZipExtensionGetsTheStreamingWorker) {
  engine::testing::TestEngine engine;
  // Letter case does not matter, but the name has to end in the extension: a query after ".zip" or
  // a folder called "zip" selects the other worker. An empty base with a full URL as the detail
  // part is valid input.
  const WorkerKindCase cases[] = {
      {"http://h/", "lua/main.zip", true}, {"http://h/", "LUA/MAIN.ZIP", true},
      {"", "http://h/pkg.Zip", true},      {"http://h/", "lua/main.zip?x=1", false},
      {"http://h/", "lua/main", false},    {"http://h/", "image.png", false},
      {"http://h/zip/", "file", false},
  };
  for (const auto& c : cases) {
    auto worker = DownloadUtil::CreateDownloadWorker(*engine, c.urlBase, c.urlDetail, "/tmp/x");
    const bool streams = dynamic_cast<BigFileDownloadWorker*>(worker.get()) != nullptr;
    EXPECT_EQ(streams, c.streams) << c.urlBase << c.urlDetail;
    // Being able to pause goes together with the streaming kind, so one expected flag covers both
    // checks.
    EXPECT_EQ(worker->CanPause(), c.streams);
    EXPECT_EQ(worker->Url, std::string(c.urlBase) + c.urlDetail);
    // The key comes from the detail part alone, so the same file fetched from another base URL
    // keeps its key.
    EXPECT_EQ(worker->Md5, Util::md5(c.urlDetail));
    // A worker that has not started reports the largest int as its size.
    EXPECT_EQ(worker->Size(), 2147483647);
    EXPECT_EQ(worker->State(), WorkerState::Waiting);
  }
}

TEST(DownloadUtilTest, ProgressOfAWorkerUsesA64BitIntermediate) {
  engine::testing::TestEngine engine;
  auto worker = DownloadUtil::CreateDownloadWorker(*engine, "http://h/", "a.txt", "/tmp/a");
  worker->DownloadedSize = 30'000'000;
  // 30,000,000 * 100 is 3,000,000,000, which does not fit a 32-bit int. Divided by the size of an
  // unstarted worker, 2147483647, it gives 1.
  EXPECT_EQ(worker->Progress(), 30'000'000LL * 100 / 2147483647);
}

TEST(DownloadUtilTest, KeysHashTheWholeDetailPart) {
  const std::string plain = DownloadUtil::MD5FilePath("lua/main.zip");
  const std::string query = DownloadUtil::MD5FilePath("lua/main.zip?v=2");
  // The query is part of the hashed text, so a changed version parameter leads to a different key.
  EXPECT_NE(plain, query);
  EXPECT_EQ(plain, Util::md5("lua/main.zip"));
  EXPECT_EQ(query, Util::md5("lua/main.zip?v=2"));
  // An MD5 digest has 128 bits, written as 32 hex digits; the next check also rejects upper-case
  // digits.
  EXPECT_EQ(plain.size(), 32u);
  EXPECT_EQ(plain.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(DownloadUtil::BuildFullUrl("http://h/", "a/b.zip"), "http://h/a/b.zip");
}

TEST(DownloadUtilTest, DirectoriesHangLowerCasedBelowThePersistentDataPath) {
  engine::testing::TestEngine engine;
  const std::string root = engine->application().persistentDataPath();
  struct Case {
    const char* sub;
    const char* tail;
  } cases[] = {{"Storages", "/myplugins/tessel/temp/storages"},
               {"Download", "/myplugins/tessel/temp/download"}};
  for (const auto& c : cases) {
    // Only the part below the root is lower-cased. The root is compared exactly as the engine
    // reports it, because changing its case would name another folder on a case-sensitive file
    // system.
    EXPECT_EQ(DownloadUtil::GetDirectoryUnderDownloadDirectory(*engine, c.sub), root + c.tail);
  }
}

struct ExtensionCase {
  const char* detail;
  const char* extension;
};

TEST(AssetsNamingTest, TheExtensionIsTheLastPieceOfTheFileName) {
  // Only the text after the last slash is searched, so the dot in "dir.v1/file" does not count and
  // the fallback "asset" applies. The last dot wins, so "a.tar.gz" gives "gz". Letter case and a
  // query are kept, and a trailing dot gives an empty extension, not the fallback.
  const ExtensionCase cases[] = {
      {"lua/main.zip", "zip"},       {"images/Icon.PNG", "PNG"}, {"a/b/noext", "asset"},
      {"f.zip?x=1", "zip?x=1"},      {"dir.v1/file", "asset"},   {"a.tar.gz", "gz"},
      {"http://h/x/pic.jpg", "jpg"}, {"trailing.", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AssetsManager::ExtensionOf(c.detail), c.extension) << c.detail;
  }
}

}  // namespace
