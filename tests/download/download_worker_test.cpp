// The two worker kinds: continued transfers, replacing finished files, what never gets spliced,
// and writes that fail.

#include "download/download_worker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "download_fixture.h"

namespace download_test {
namespace {

namespace fs = std::filesystem;

using DownloadWorkerTest = DownloadFixture;

// 3,000,000 of 10,000,000 bytes already lie in the temporary file, so only the rest is requested.
// Progress counts the local part: the very first report is at 30 % or more.
TEST_F(DownloadWorkerTest, AZipContinuesFromItsTemporaryFile) {
  ServedFile file;
  file.size = 10'000'000;
  server.Serve("big.zip", file);
  const std::string local = TempPath("pkg/big.zip");
  WriteFile(local + ".temp", Pattern(3'000'000));
  Events events;
  Download(server.Base(), "files/big.zip", local, 100, events);
  ASSERT_TRUE(StepUntil([&] { return !events.successes.empty() || !events.failures.empty(); }));
  ASSERT_EQ(events.successes.size(), 1u);
  EXPECT_EQ(events.successes[0].TotalSize, 10'000'000);
  EXPECT_EQ(server.Ranges("big.zip"), (std::vector<std::string>{"bytes=3000000-"}));
  ASSERT_FALSE(events.progress.empty());
  EXPECT_GE(events.progress.front().DownloadSize, 3'000'000);
  EXPECT_EQ(events.progress.front().TotalSize, 10'000'000);
  EXPECT_GE(events.progress.front().Progress, 30);
  EXPECT_EQ(ReadFile(local), Pattern(10'000'000));
  EXPECT_FALSE(fs::exists(local + ".temp"));
}

// The server closes the first response after 3,000,000 bytes. The retry takes its start from the
// size of the temporary file, so the offset in its Range header tells exactly how much had been
// saved.
TEST_F(DownloadWorkerTest, ADroppedConnectionKeepsWhatArrivedAndTheRetryContinuesFromThere) {
  ServedFile file;
  file.size = 10'000'000;
  file.dropAt = 3'000'000;
  server.Serve("dropped.zip", file);
  const std::string local = TempPath("dropped.zip");
  Events events;
  Download(server.Base(), "files/dropped.zip", local, 100, events);
  ASSERT_TRUE(StepUntil([&] { return !events.successes.empty() || !events.failures.empty(); }));
  ASSERT_EQ(events.successes.size(), 1u);
  // Everything sent before the connection closed was in the temporary file, and only that.
  EXPECT_EQ(server.Ranges("dropped.zip"), (std::vector<std::string>{"", "bytes=3000000-"}));
  EXPECT_EQ(events.successes[0].TotalSize, 10'000'000);
  // Compared with == inside EXPECT_TRUE, so that a mismatch does not print two strings of 10 MB
  // each.
  EXPECT_TRUE(ReadFile(local) == Pattern(10'000'000));
  EXPECT_FALSE(fs::exists(local + ".temp"));
}

TEST_F(DownloadWorkerTest, AFinalFailureBeforeAnyByteLeavesNoTemporaryFile) {
  // The download server answers for no other server: every attempt is refused.
  const std::string local = TempPath("refused/pkg.zip");
  Events events;
  // This base is not the test server's, so the handler answers with a connection error instead of
  // a status, and no body byte ever arrives.
  Download("http://127.0.0.1:1/", "pkg.zip", local, 100, events);
  ASSERT_TRUE(StepUntil([&] { return !events.failures.empty(); }));
  EXPECT_FALSE(fs::exists(local + ".temp"));
  EXPECT_FALSE(fs::exists(local));
}

TEST_F(DownloadWorkerTest, AFinishedZipReplacesAnOlderFileAndLeavesNoTemporaryFile) {
  ServedFile file;
  file.size = 50'000;
  server.Serve("new.zip", file);
  const std::string local = TempPath("new.zip");
  // The target exists already and is shorter than the new body; the full comparison below shows
  // that nothing of it remains and that it did not block the new file.
  WriteFile(local, "an older package");
  Events events;
  Download(server.Base(), "files/new.zip", local, 100, events);
  ASSERT_TRUE(StepUntil([&] { return !events.successes.empty(); }));
  EXPECT_EQ(events.successes[0].TotalSize, 50'000);
  EXPECT_EQ(ReadFile(local), Pattern(50'000));
  EXPECT_FALSE(fs::exists(local + ".temp"));
}

// Files other than zips get no progress events, and their success carries the largest int in place
// of a size, even though the server sends a Content-Length.
TEST_F(DownloadWorkerTest, ANonZipReportsNoProgressAndAnUnknownSize) {
  ServedFile file;
  file.size = 200'000;
  server.Serve("image.png", file);
  Events events;
  Download(server.Base(), "files/image.png", TempPath("image.png"), 100, events);
  ASSERT_TRUE(StepUntil([&] { return !events.successes.empty(); }));
  EXPECT_TRUE(events.progress.empty());
  EXPECT_EQ(events.successes[0].TotalSize, 2147483647);
  EXPECT_EQ(ReadFile(TempPath("image.png")), Pattern(200'000));
  EXPECT_FALSE(fs::exists(TempPath("image.png.temp")));
}

// A continued transfer that the server does not continue as asked.
struct RangeMendCase {
  const char* name;
  ServeMode mode;
  std::size_t localBytes;  // garbage already in the temporary file
  // The Range headers expected in request order; an empty string stands for a request without one.
  std::vector<std::string> ranges;
  // How many retry lines the case adds to the log.
  std::size_t retries;
};

// Each case starts with garbage in the temporary file and a server reply that does not fit it.
// Whatever the reply, the finished file must be the served body alone, with no garbage byte in
// front.
TEST_F(DownloadWorkerTest, AContinuedTransferNeverSplicesMismatchedData) {
  const RangeMendCase cases[] = {
      // 200: the whole body starts the temporary file over.
      {"ignored.zip", ServeMode::IgnoreRange, 3000, {"bytes=3000-"}, 0},
      // 416: the local bytes are discarded and the retry starts from byte 0.
      {"beyond.zip", ServeMode::Normal, 20'000, {"bytes=20000-", ""}, 1},
      // 206 from another offset: discarded, retried from byte 0.
      {"shifted.zip", ServeMode::WrongRange, 3000, {"bytes=3000-", ""}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServedFile file;
    file.size = 10'000;
    file.mode = c.mode;
    server.Serve(c.name, file);
    const std::string local = TempPath(c.name);
    // A run of 'x' differs from the served pattern, so bytes kept from it would make the
    // comparison with Pattern fail.
    WriteFile(local + ".temp", std::string(c.localBytes, 'x'));
    // The log is shared by all cases of this test, so each one counts just the lines added since
    // this point.
    const std::size_t retriesBefore = LogLinesWith("add to retry queue").size();
    Events events;
    Download(server.Base(), std::string("files/") + c.name, local, 100, events);
    ASSERT_TRUE(StepUntil([&] { return !events.successes.empty() || !events.failures.empty(); }));
    ASSERT_EQ(events.successes.size(), 1u);
    EXPECT_EQ(events.successes[0].TotalSize, 10'000);
    EXPECT_EQ(ReadFile(local), Pattern(10'000));
    EXPECT_FALSE(fs::exists(local + ".temp"));
    EXPECT_EQ(server.Ranges(c.name), c.ranges);
    EXPECT_EQ(LogLinesWith("add to retry queue").size() - retriesBefore, c.retries);
  }
}

// The temporary file has 500 bytes but the served one 100, so the continued request asks for a
// start past the end. The failure is internal: it costs one retry and the download still succeeds.
TEST_F(DownloadWorkerTest, A416IsReportedWithItsStatusText) {
  ServedFile file;
  file.size = 100;
  server.Serve("small.zip", file);
  const std::string local = TempPath("small.zip");
  WriteFile(local + ".temp", std::string(500, 'x'));
  Events events;
  auto worker = Download(server.Base(), "files/small.zip", local, 100, events);
  Step();  // started with "bytes=500-"
  // The failed state of the first attempt is caught here, before the retry that leads to the
  // success.
  ASSERT_TRUE(StepUntil([&] { return worker->State() == WorkerState::Failed; }));
  // The reason phrase and the body text are those the test server gives with its 416.
  EXPECT_EQ(worker->ErrorMsg,
            "Status Code: 416-Range Not Satisfiable Message: range not satisfiable");
  ASSERT_TRUE(StepUntil([&] { return !events.successes.empty(); }));
  // The retry started over from byte 0.
  EXPECT_EQ(server.Ranges("small.zip"), (std::vector<std::string>{"bytes=500-", ""}));
  EXPECT_EQ(ReadFile(local), Pattern(100));
}

// Writes that cannot succeed: every attempt fails with the system's text, and nothing ends up
// at the local path.
struct UnwritableCase {
  // Names the case in the trace when a check fails.
  const char* name;
  const char* detail;
  const char* local;    // below the test folder
  // "temp-to-dev-full" links the temporary file to a device that is always full; the other value,
  // "parent-is-file", puts a plain file where the folder should be.
  const char* blocker;  // how the test makes it unwritable
  // The whole error message expected, which is the system's own text with nothing added.
  const char* error;
};

TEST_F(DownloadWorkerTest, AnUnwritableTargetFailsEveryAttemptWithTheSystemText) {
  const UnwritableCase cases[] = {
      {"full disk", "files/full.zip", "full/full.zip", "temp-to-dev-full",
       "No space left on device"},
      {"file as directory (text)", "files/f.txt", "plainfile/f.txt", "parent-is-file",
       "Not a directory"},
      {"file as directory (zip)", "files/f.zip", "plainfile2/f.zip", "parent-is-file",
       "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cuts the leading "files/" off the detail, since the server knows files by bare name; 20,000
    // is the size.
    server.Serve(std::string(c.detail).substr(6), ServedFile{20'000});
    const std::string local = TempPath(c.local);
    const fs::path parent = fs::path(local).parent_path();
    if (std::string(c.blocker) == "temp-to-dev-full") {
      fs::create_directories(parent);
      // On Linux /dev/full can be opened, but writing to it fails for lack of space. The failure
      // thus comes with the first data written and not when the file is opened.
      fs::create_symlink("/dev/full", local + ".temp");
    } else {
      // Creating or opening anything below a plain file fails with "Not a directory", for zips and
      // for other files alike.
      WriteFile(parent.string(), "a file where a directory should be");
    }
    const std::size_t retriesBefore = LogLinesWith("add to retry queue").size();
    Events events;
    Download(server.Base(), c.detail, local, 100, events);
    ASSERT_TRUE(StepUntil([&] { return !events.failures.empty() || !events.successes.empty(); }));
    ASSERT_EQ(events.failures.size(), 1u);
    EXPECT_EQ(events.failures[0].Error.ErrorMsg, c.error);
    // Write errors go through the same retries as server errors: three more attempts, then one
    // report.
    EXPECT_EQ(LogLinesWith("add to retry queue").size() - retriesBefore, 3u);
    std::error_code error;
    EXPECT_FALSE(fs::is_regular_file(local, error));
  }
}

TEST_F(DownloadWorkerTest, AReadOnlyDirectoryFailsTheDownload) {
  // The super-user may write despite the folder's mode, so the download would succeed and the test
  // could not show the error.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  server.Serve("ro.zip", ServedFile{1000});
  const fs::path dir = TempPath("readonly");
  fs::create_directories(dir);
  // The folder can still be listed and entered, but without the write bit no new file can be
  // created in it.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  Events events;
  Download(server.Base(), "files/ro.zip", (dir / "ro.zip").string(), 100, events);
  ASSERT_TRUE(StepUntil([&] { return !events.failures.empty(); }));
  EXPECT_EQ(events.failures[0].Error.ErrorMsg, "Permission denied");
  EXPECT_FALSE(fs::exists(dir / "ro.zip"));
  fs::permissions(dir, fs::perms::owner_all);
}

}  // namespace
}  // namespace download_test
