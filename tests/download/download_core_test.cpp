// The download core through the download manager: start order, priorities, duplicate folding,
// retries, pause and resume, focus and the network-unreachable rule, on the virtual clock
// against the in-memory download server.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "download/download_worker.h"
#include "download_fixture.h"

namespace download_test {
namespace {

namespace fs = std::filesystem;

// Puts transfers under the test's control: a held file occupies its slot until it is released, so
// the running list can be compared exactly between two steps.
class DownloadCoreTest : public DownloadFixture {
 protected:
  // A file served only once released.
  std::string Held(const std::string& name, std::size_t size = 1000) {
    // The file is registered before its path is returned, so a call nested in the arguments of
    // Download has set up the hold before the request is made.
    ServedFile file;
    file.size = size;
    file.holdAtStart = true;
    server.Serve(name, file);
    return "files/" + name;
  }
  // Failures count too, so a wait for this ends at the first outcome instead of stepping on to its
  // limit; the checks after it tell which outcome it was.
  bool Finished(const Events& e) const { return !e.successes.empty() || !e.failures.empty(); }
};

// Five downloads run at once. Of seven with equal priority the newest five start, G down to C, and
// the two oldest wait. A slot that comes free goes to the newest one waiting, at the end of the
// list: B when C finishes, then A when D does.
TEST_F(DownloadCoreTest, EqualPrioritiesStartNewestFirst) {
  const std::vector<std::string> names = {"A", "B", "C", "D", "E", "F", "G"};
  std::vector<Events> events(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    Download(server.Base(), Held(names[i]), TempPath("out/" + names[i]), 100, events[i]);
  }
  EXPECT_TRUE(RunningUrls().empty());  // nothing starts before the next update
  Step();
  auto url = [&](const std::string& n) { return server.Url("files/" + n); };
  EXPECT_EQ(RunningUrls(),
            (std::vector<std::string>{url("G"), url("F"), url("E"), url("D"), url("C")}));

  server.Release("C");
  // StepUntil returns right after the step that reported C, so the check below also shows that B
  // took the slot within that same update.
  ASSERT_TRUE(StepUntil([&] { return Finished(events[2]); }));
  EXPECT_EQ(RunningUrls(),
            (std::vector<std::string>{url("G"), url("F"), url("E"), url("D"), url("B")}));
  server.Release("D");
  ASSERT_TRUE(StepUntil([&] { return Finished(events[3]); }));
  EXPECT_EQ(RunningUrls(),
            (std::vector<std::string>{url("G"), url("F"), url("E"), url("B"), url("A")}));
  for (const auto& n : names) server.Release(n);
  // Exactly one success per file: a second report for one of them would keep this false until the
  // wait runs out.
  ASSERT_TRUE(StepUntil([&] {
    for (const auto& e : events)
      if (e.successes.size() != 1) return false;
    return true;
  }));
}

// Ten equal downloads leave p9 to p5 running and p4 to p0 waiting. One added later with priority
// 200 must pass those five waiting ones, but it does not push out a running one: it starts when p9
// frees its slot.
TEST_F(DownloadCoreTest, AHigherPriorityAddedLaterTakesTheNextFreeSlot) {
  std::vector<Events> events(10);
  for (int i = 0; i < 10; ++i) {
    Download(server.Base(), Held("p" + std::to_string(i)), TempPath("p" + std::to_string(i)), 100,
             events[static_cast<std::size_t>(i)]);
  }
  Step();
  ASSERT_EQ(RunningUrls().size(), 5u);
  EXPECT_EQ(RunningUrls().back(), server.Url("files/p5"));
  Events urgent;
  Download(server.Base(), Held("urgent"), TempPath("urgent"), 200, urgent);
  // Releasing p9 alone frees a single slot; the other four stay held, so the last entry of the
  // list shows who got it.
  server.Release("p9");
  ASSERT_TRUE(StepUntil([&] { return Finished(events[9]); }));
  const std::vector<std::string> running = RunningUrls();
  ASSERT_EQ(running.size(), 5u);
  EXPECT_EQ(running.back(), server.Url("files/urgent"));
  for (int i = 0; i < 10; ++i) server.Release("p" + std::to_string(i));
  server.Release("urgent");
  // p0 is the oldest of the equal ones and so the last of them to start; its end shows that the
  // queue behind the urgent download was worked off.
  ASSERT_TRUE(StepUntil([&] { return Finished(urgent) && Finished(events[0]); }));
}

// The second request joins the transfer of the first as a duplicate. It keeps its own ID and gets
// its own success event, but that event carries the first request's local path, and nothing is
// written to the second path.
TEST_F(DownloadCoreTest, RequestsForOneUrlShareOneTransferAndTheFirstLocalPath) {
  server.Serve("shared.txt", ServedFile{});
  Events first;
  Events second;
  auto w1 = Download(server.Base(), "files/shared.txt", TempPath("one/shared.txt"), 100, first);
  auto w2 = Download(server.Base(), "files/shared.txt", TempPath("two/shared.txt"), 100, second);
  ASSERT_TRUE(w1 && w2);
  EXPECT_NE(w1->ID, w2->ID);
  ASSERT_TRUE(StepUntil([&] { return !first.successes.empty(); }));
  // Only the first request was waited for; the duplicate must have been told in the same step,
  // which the frame numbers confirm.
  ASSERT_EQ(second.successes.size(), 1u);
  EXPECT_EQ(first.successFrames, second.successFrames);
  EXPECT_EQ(first.successes[0].WorkerID, w1->ID);
  EXPECT_EQ(second.successes[0].WorkerID, w2->ID);
  EXPECT_EQ(second.successes[0].LocalPath, TempPath("one/shared.txt"));
  EXPECT_EQ(second.successes[0].TotalSize, first.successes[0].TotalSize);
  EXPECT_EQ(server.Hits("shared.txt"), 1);
  EXPECT_EQ(ReadFile(TempPath("one/shared.txt")), Pattern(1000));
  EXPECT_FALSE(fs::exists(TempPath("two/shared.txt")));
  EXPECT_TRUE(core().duplicateWorkers().empty());
}

// One first attempt and three retries make four requests. The first three failures only write a
// log line; the fourth is the one that reaches the failure callback.
TEST_F(DownloadCoreTest, AUrlFailingEveryTimeIsRetriedThreeTimesThenReportedOnce) {
  Events events;
  auto worker = Download(server.Base(), "status/404", TempPath("never.txt"), 100, events);
  ASSERT_TRUE(worker);
  const int id = worker->ID;
  ASSERT_TRUE(StepUntil([&] { return !events.failures.empty(); }));
  // Extra updates after the report would bring out a second report or a further retry.
  for (int i = 0; i < 10; ++i) Step();
  const std::string url = server.Url("status/404");
  EXPECT_EQ(LogLinesWith("add to retry queue"),
            (std::vector<std::string>{url + " download failed 1 times, add to retry queue",
                                      url + " download failed 2 times, add to retry queue",
                                      url + " download failed 3 times, add to retry queue"}));
  ASSERT_EQ(events.failures.size(), 1u);
  const DownloadFailedEventArg& failure = events.failures[0];
  EXPECT_EQ(failure.WorkerID, id);
  EXPECT_EQ(failure.Url, url);
  // The text is put together from the status code, the reason phrase and the response body, which
  // the test server sends as "Not Found" and "body of 404".
  EXPECT_EQ(failure.Error.ErrorMsg, "Status Code: 404-Not Found Message: body of 404");
  EXPECT_EQ(failure.Error.HttpStatusCode, "");
  EXPECT_TRUE(events.successes.empty());
  EXPECT_FALSE(fs::exists(TempPath("never.txt")));
  // With the failure reported, the core holds no more work for an update.
  EXPECT_FALSE(core().NeedUpdate());
}

// The body has 1,024,000 bytes and stops at 409,600, so progress stands still at exactly 40 while
// the test pauses. The resumed download must keep the worker ID, ask only for the rest and not
// report 40 again.
TEST_F(DownloadCoreTest, APausedZipResumesWithItsIdAndReportsOnlyLaterProgress) {
  ServedFile file;
  file.size = 4096 * 250;  // 40 % is exactly 100 fragments
  file.holdAt = 4096 * 100;
  server.Serve("pause.zip", file);
  const std::string url = server.Url("files/pause.zip");
  Events events;
  auto worker = Download(server.Base(), "files/pause.zip", TempPath("pause.zip"), 100, events);
  ASSERT_TRUE(worker);
  const int id = worker->ID;
  ASSERT_TRUE(StepUntil([&] {
    auto running = core().GetDownload(url);
    return running && running->Progress() == 40;
  }));
  manager->PauseDownload(url);
  auto paused = manager->QueryDownloadState(url);
  ASSERT_TRUE(paused.has_value());
  EXPECT_EQ(paused->State, WorkerState::Paused);
  EXPECT_EQ(paused->Progress, 40);
  EXPECT_EQ(paused->WorkID, id);
  // Further updates while paused must neither add bytes to the temporary file nor raise progress.
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(fs::file_size(TempPath("pause.zip.temp")), 4096u * 100);
  ASSERT_FALSE(events.progress.empty());
  EXPECT_EQ(events.progress.back().Progress, 40);

  // Dropping the earlier events leaves just those that come after the resume for the loop below.
  events.progress.clear();
  // The resumed request starts at 409,600, where the hold no longer applies, since the server
  // holds only at offsets beyond the first byte it sends. The release covers the first response as
  // well.
  server.Release("pause.zip");
  manager->ResumeDownload(url);
  // Updates have run since the pause, so the resumed worker is listed at once, without another
  // step. The next test shows the other case.
  auto resumed = core().GetDownload(url);
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->ID, id);
  ASSERT_TRUE(StepUntil([&] { return !events.successes.empty(); }));
  ASSERT_FALSE(events.progress.empty());
  for (const auto& p : events.progress) {
    EXPECT_GT(p.Progress, 40);
    EXPECT_EQ(p.WorkerID, id);
  }
  EXPECT_EQ(events.successes[0].WorkerID, id);
  EXPECT_EQ(events.successes[0].TotalSize, static_cast<int>(file.size));
  // The first request has no Range header; the second asks for the body from byte 409,600 on.
  EXPECT_EQ(server.Ranges("pause.zip"),
            (std::vector<std::string>{"", "bytes=" + std::to_string(4096 * 100) + "-"}));
  EXPECT_EQ(ReadFile(TempPath("pause.zip")), Pattern(file.size));
}

// Pause and resume are called with no step between them. The resume is then put off: until the
// next update the download is not listed and still counts as paused.
TEST_F(DownloadCoreTest, AResumeInTheFrameOfItsPauseHappensInTheNextUpdate) {
  ServedFile file;
  file.size = 4096 * 50;
  file.holdAt = 4096 * 10;
  server.Serve("same.zip", file);
  const std::string url = server.Url("files/same.zip");
  Events events;
  auto worker = Download(server.Base(), "files/same.zip", TempPath("same.zip"), 100, events);
  const int id = worker->ID;
  // Waiting for the 40,960 bytes before the hold gives the resume a partial file to continue.
  ASSERT_TRUE(StepUntil([&] {
    auto running = core().GetDownload(url);
    return running && running->DownloadedSize == 4096 * 10;
  }));
  manager->PauseDownload(url);
  manager->ResumeDownload(url);
  EXPECT_FALSE(core().ExsitDownload(url));
  EXPECT_EQ(manager->QueryDownloadState(url)->State, WorkerState::Paused);
  server.Release("same.zip");
  Step();
  auto resumed = core().GetDownload(url);
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->ID, id);
  // The snapshot taken by the pause is used up by the resume; one left behind would still show the
  // download as paused.
  EXPECT_TRUE(core().snapshots().empty());
  ASSERT_TRUE(StepUntil([&] { return !events.successes.empty(); }));
  // Comparing the whole body would reveal a fragment written twice or lost around the pause.
  EXPECT_EQ(ReadFile(TempPath("same.zip")), Pattern(file.size));
}

TEST_F(DownloadCoreTest, AFocusOnAnUnknownUrlChangesNothing) {
  Events a;
  Events b;
  // A focus pauses zips but lets other files run on, so one of each kind is running here to show
  // either effect.
  Download(server.Base(), Held("fa.zip"), TempPath("fa.zip"), 100, a);
  Download(server.Base(), Held("fb.txt"), TempPath("fb.txt"), 100, b);
  Step();
  const std::vector<std::string> before = RunningUrls();
  ASSERT_EQ(before.size(), 2u);
  struct Case {
    const char* base;
    const char* detail;
  } cases[] = {{"http://127.0.0.1:1/", "files/none.zip"}, {"", "files/fa.zip"}};
  // Neither base belongs to a running download. The second case has the same detail as fa.zip, so
  // a match on the detail alone would show up here.
  for (const auto& c : cases) {
    manager->StartImmediately(c.base, c.detail);
    EXPECT_EQ(RunningUrls(), before);
    EXPECT_TRUE(core().snapshots().empty());
    EXPECT_FALSE(core().pausedAllBySuperDownload());
    // A focus that had found its target would have raised the priority to the largest int.
    EXPECT_EQ(core().runningWorkers()[0]->Priority, 100);
  }
  server.Release("fa.zip");
  server.Release("fb.txt");
  ASSERT_TRUE(StepUntil([&] { return Finished(a) && Finished(b); }));
}

// A focus on focus.txt pauses the running zip into a snapshot and leaves bg.txt in its slot. Once
// the focused download is done, the zip resumes without a call to ResumeDownload, under its old
// ID.
TEST_F(DownloadCoreTest, AFocusPausesZipsKeepsOtherRunningDownloadsAndResumesAfterwards) {
  ServedFile zip;
  zip.size = 4096 * 40;
  zip.holdAt = 4096 * 8;
  server.Serve("bg.zip", zip);
  Events background;
  Events text;
  Events focused;
  Download(server.Base(), "files/bg.zip", TempPath("bg.zip"), 100, background);
  Download(server.Base(), Held("bg.txt"), TempPath("bg.txt"), 100, text);
  const std::string zipUrl = server.Url("files/bg.zip");
  ASSERT_TRUE(StepUntil([&] {
    auto w = core().GetDownload(zipUrl);
    return w && w->DownloadedSize == 4096 * 8;
  }));
  // The ID is read before the focus, because the pause takes the zip out of the listed downloads.
  const int zipId = core().GetDownload(zipUrl)->ID;
  Download(server.Base(), Held("focus.txt"), TempPath("focus.txt"), 100, focused);
  manager->StartImmediately(server.Base(), "files/focus.txt");
  // No step has run since the focus: the zip is gone from the list already, while focus.txt is
  // still waiting for its start.
  EXPECT_EQ(RunningUrls(), (std::vector<std::string>{server.Url("files/bg.txt")}));
  ASSERT_EQ(core().snapshots().size(), 1u);
  EXPECT_EQ(core().snapshots()[0].Url, zipUrl);
  EXPECT_TRUE(core().pausedAllBySuperDownload());
  // GetDownload finds waiting downloads too, not just running ones. The value is the largest int,
  // which no other priority can exceed.
  EXPECT_EQ(core().GetDownload(server.Url("files/focus.txt"))->Priority, 2147483647);

  server.Release("bg.zip");
  server.Release("bg.txt");
  server.Release("focus.txt");
  ASSERT_TRUE(StepUntil([&] { return Finished(text) && Finished(focused); }));
  EXPECT_EQ(text.successes.size(), 1u);  // still reported although it was running at the focus
  EXPECT_EQ(focused.successes.size(), 1u);
  ASSERT_TRUE(StepUntil([&] { return Finished(background); }));
  ASSERT_EQ(background.successes.size(), 1u);
  EXPECT_EQ(background.successes[0].WorkerID, zipId);
  EXPECT_FALSE(core().pausedAllBySuperDownload());
  EXPECT_EQ(ReadFile(TempPath("bg.zip")), Pattern(zip.size));
}

// A transfer may complete while the network counts as unreachable, but its worker stays in the
// running list and its success is held back until the first update after the network returns.
TEST_F(DownloadCoreTest, NoCallbackFiresWhileTheNetworkIsUnreachable) {
  server.Serve("quiet.txt", ServedFile{});
  Events events;
  Download(server.Base(), "files/quiet.txt", TempPath("quiet.txt"), 100, events);
  Step();  // started
  ASSERT_EQ(RunningUrls().size(), 1u);
  SetReachable(false);
  // Indexing the first worker relies on that rule: a finished worker is not taken off the list
  // while unreachable.
  ASSERT_TRUE(
      StepUntil([&] { return core().runningWorkers()[0]->State() == WorkerState::Complete; }));
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_TRUE(events.successes.empty());
  EXPECT_FALSE(core().IsLastFrameNetReachable());
  SetReachable(true);
  Step();
  // A single step after the return is enough, and the success comes once despite the five updates
  // spent waiting.
  ASSERT_EQ(events.successes.size(), 1u);
  EXPECT_TRUE(core().IsLastFrameNetReachable());
}

// Three failures use up the normal retries, so a fourth would be final. Here the fourth happens
// while unreachable and is first handled in the update that sees the network back; it is queued
// again instead, and the fifth failure is the one reported.
TEST_F(DownloadCoreTest, AFailureSeenRightAfterTheNetworkReturnsIsRetriedOnceMore) {
  Events events;
  Download(server.Base(), "status/500", TempPath("x.txt"), 100, events);
  // Three failed attempts while reachable.
  ASSERT_TRUE(StepUntil([&] { return LogLinesWith("add to retry queue").size() == 3; }));
  SetReachable(false);
  // The list can be empty between a failure and its retry, hence the check before the first worker
  // is read.
  ASSERT_TRUE(StepUntil([&] {
    const auto& running = core().runningWorkers();
    return !running.empty() && running[0]->State() == WorkerState::Failed;
  }));
  SetReachable(true);
  Step();
  EXPECT_TRUE(events.failures.empty());
  EXPECT_EQ(LogLinesWith("add to retry queue").back(),
            server.Url("status/500") + " download failed 4 times, add to retry queue");
  ASSERT_TRUE(StepUntil([&] { return !events.failures.empty(); }));
  EXPECT_EQ(events.failures.size(), 1u);
}

TEST_F(DownloadCoreTest, ASuccessHandlerThatThrowsIsCalledAgainEveryUpdate) {
  server.Serve("throws.txt", ServedFile{});
  int calls = 0;
  std::vector<DownloadSuccessedEventArg> seen;
  Events duplicate;
  // Goes to the manager directly, since the fixture's own callbacks just record and never throw.
  manager->Download(server.Base(), "files/throws.txt", TempPath("throws.txt"), 100, {},
                    [&](const DownloadSuccessedEventArg& e) {
                      seen.push_back(e);
                      // Calls 1 and 2 throw, call 3 returns normally. The event is stored before
                      // the throw, so all three can be compared.
                      if (++calls < 3) throw std::runtime_error("handler broke");
                    },
                    {});
  Download(server.Base(), "files/throws.txt", TempPath("other.txt"), 100, duplicate);
  ASSERT_TRUE(StepUntil([&] { return calls == 1; }));
  // The exception ends the handling of this download before its duplicate is told, and the worker
  // stays in the running list, which is why the next update calls the handler again.
  EXPECT_TRUE(duplicate.successes.empty());
  EXPECT_EQ(RunningUrls().size(), 1u);
  Step();
  EXPECT_EQ(calls, 2);
  Step();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(duplicate.successes.size(), 1u);
  EXPECT_TRUE(RunningUrls().empty());
  // After a normal return the download is finished, and another update must not call the handler a
  // fourth time.
  Step();
  EXPECT_EQ(calls, 3);
  // The repeated calls carry the same worker and path as the first one.
  EXPECT_EQ(seen[0].WorkerID, seen[2].WorkerID);
  EXPECT_EQ(seen[0].LocalPath, seen[2].LocalPath);
  EXPECT_EQ(LogLinesWith("handler broke").size(), 2u);
}

// Stopping a URL drops both its running worker and the duplicate that shares the transfer, at once
// and without any callback.
TEST_F(DownloadCoreTest, StopRemovesEveryListingWithoutEvents) {
  Events running;
  Events duplicate;
  Download(server.Base(), Held("stop.zip"), TempPath("stop.zip"), 100, running);
  Download(server.Base(), "files/stop.zip", TempPath("stop2.zip"), 100, duplicate);
  Step();
  manager->StopDownload(server.Url("files/stop.zip"));
  EXPECT_FALSE(core().NeedUpdate());
  // With the hold lifted, a transfer that was still alive could now finish and would be noticed in
  // the steps below.
  server.Release("stop.zip");
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_FALSE(Finished(running));
  EXPECT_FALSE(Finished(duplicate));
}

}  // namespace
}  // namespace download_test
