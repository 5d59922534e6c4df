#include "platform/framework/thread_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/pending_work.h"
#include "platform/core/settings.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

using ::testing::HasSubstr;

// Generous: each frame also yields, so this is a bound on a hang, not a timing assumption.
constexpr int kMaxFrames = 20000;

// A gate that blocked jobs spin on (yielding) until the test opens it.
struct Gate {
  // Atomic because the test thread writes it while workers read it. A job held here can't end
  // until the test opens the gate, so each test has to open it before anything joins the workers.
  std::atomic<bool> open{false};
  void Wait() const {
    while (!open.load()) std::this_thread::yield();
  }
};

class ThreadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, LogLevel level) {
          // onLine below is called with this mutex held, so the callback must not lock linesMutex
          // itself: std::mutex is not recursive.
          std::lock_guard lock(linesMutex);
          lines.push_back({message, level, std::this_thread::get_id()});
          if (onLine) onLine(message);
        });
  }
  // Called before Make() in these tests, so that the manager finds the settings already in place.
  void UseSettings(nlohmann::json json) {
    engine->SetService(std::make_shared<Settings>(Settings::FromJson(std::move(json), "test")));
  }
  ThreadManager& Make() {
    return engine->CreateObject("GameManager").AddComponent<ThreadManager>();
  }
  // Steps frames until `done` holds; false when it never did.
  bool StepUntil(const std::function<bool()>& done) {
    // The condition is tested before each step, so a state that already holds costs no frame.
    // Steps of 0.0 run frames without moving game time on.
    for (int i = 0; i < kMaxFrames && !done(); ++i) {
      engine->Step(0.0);
      std::this_thread::yield();
    }
    return done();
  }

  struct Line {
    std::string message;
    LogLevel level;
    std::thread::id thread;
  };
  TestEngine engine;
  std::mutex linesMutex;
  std::vector<Line> lines;
  std::function<void(const std::string&)> onLine;
  // Taken while the fixture is constructed, which happens on the same thread that runs the test
  // body and steps the engine.
  const std::thread::id mainThread = std::this_thread::get_id();
};

TEST_F(ThreadManagerTest, WorkRunsOnAWorkerAndDoneOnTheMainThreadInAFrame) {
  ThreadManager& threads = Make();
  Gate gate;
  std::atomic<bool> workFinished{false};
  std::thread::id workThread;
  std::vector<std::thread::id> doneThreads;
  threads.RunAsync(
      [&] {
        workThread = std::this_thread::get_id();
        gate.Wait();
        workFinished = true;
      },
      [&] { doneThreads.push_back(std::this_thread::get_id()); });
  EXPECT_EQ(threads.pendingJobs(), 1u);
  EXPECT_EQ(threads.workerCount(), ThreadManager::kDefaultWorkers);
  PendingWork& outside = engine->Service<PendingWork>();
  EXPECT_EQ(outside.inFlight(), 1u);  // the game waits on it until `done` ran

  for (int i = 0; i < 10; ++i) engine->Step(0.0);
  EXPECT_TRUE(doneThreads.empty());  // the work is still held at the gate
  gate.open = true;
  ASSERT_TRUE(StepUntil([&] { return !doneThreads.empty(); }));
  EXPECT_TRUE(workFinished);
  EXPECT_NE(workThread, mainThread);
  EXPECT_EQ(doneThreads, std::vector<std::thread::id>{mainThread});
  EXPECT_EQ(threads.pendingJobs(), 0u);
  EXPECT_TRUE(outside.idle());

  for (int i = 0; i < 10; ++i) engine->Step(0.0);
  EXPECT_EQ(doneThreads.size(), 1u);  // delivered once
}

TEST_F(ThreadManagerTest, FailedWorkIsLoggedOnTheMainThreadAndDoneStillRuns) {
  ThreadManager& threads = Make();
  bool done = false;
  threads.RunAsync([] { throw std::runtime_error("disk gone"); }, [&] { done = true; });
  threads.RunAsync([] {}, nullptr);  // no completion wanted
  // Waiting for no pending jobs covers both calls; waiting for done would leave the second job,
  // which has no completion, unchecked.
  ASSERT_TRUE(StepUntil([&] { return threads.pendingJobs() == 0; }));
  EXPECT_TRUE(done);
  std::lock_guard lock(linesMutex);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, "background work failed: disk gone");
  EXPECT_EQ(lines[0].level, LogLevel::Exception);
  // The exception is thrown on a worker but reported from the main thread.
  EXPECT_EQ(lines[0].thread, mainThread);
}

TEST_F(ThreadManagerTest, NoMoreJobsRunAtOnceThanThereAreWorkers) {
  UseSettings({{"threadManager", {{"workers", 3}}}});
  ThreadManager& threads = Make();
  Gate gate;
  std::atomic<int> running{0};
  std::atomic<int> started{0};
  std::atomic<int> mostAtOnce{0};
  // Needs no atomic, unlike the counters above: completions run on the main thread, one after
  // another.
  int done = 0;
  for (int i = 0; i < 7; ++i) {
    threads.RunAsync(
        [&] {
          ++started;
          const int now = ++running;
          int seen = mostAtOnce.load();
          // Raises the recorded maximum without a lock. When the exchange fails, seen is reloaded
          // with the current value, so the loop ends once this job has stored its count or another
          // has stored one at least as high.
          while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
          }
          gate.Wait();
          --running;
        },
        [&] { ++done; });
  }
  EXPECT_EQ(threads.workerCount(), 3);
  ASSERT_TRUE(StepUntil([&] { return started.load() == 3; }));
  // Extra frames give a fourth job the chance to start wrongly; three held jobs alone would not
  // show that the limit keeps holding.
  for (int i = 0; i < 100; ++i) engine->Step(0.0);
  EXPECT_EQ(started.load(), 3);  // the others wait for a free worker
  // Three running jobs plus four queued ones.
  EXPECT_EQ(threads.pendingJobs(), 7u);

  gate.open = true;
  ASSERT_TRUE(StepUntil([&] { return done == 7; }));
  // The first three jobs were held together, so the maximum reached 3; the other four, which ran
  // through the open gate, never pushed it higher.
  EXPECT_EQ(mostAtOnce.load(), 3);
  EXPECT_EQ(threads.pendingJobs(), 0u);
}

TEST_F(ThreadManagerTest, WorkerCountFromSettingsFallsBackOnBadValues) {
  struct Case {
    nlohmann::json settings;
    int workers;
    bool warns;
  };
  // A missing setting silently gives 2 workers. Values out of range or of the wrong type also give
  // 2, but with one warning; a valid 1 is taken as it is.
  const std::vector<Case> cases = {
      {nlohmann::json::object(), 2, false},
      {{{"threadManager", {{"workers", 1}}}}, 1, false},
      {{{"threadManager", {{"workers", 0}}}}, 2, true},
      {{{"threadManager", {{"workers", 500}}}}, 2, true},
      {{{"threadManager", {{"workers", "many"}}}}, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.dump());
    TestEngine local;
    local->SetService(std::make_shared<Settings>(Settings::FromJson(c.settings, "test")));
    int warnings = 0;
    local->log().AddReceiver([&](const std::string& message, const std::string&, LogLevel level) {
      // Matches the setting's name so that unrelated warnings don't spoil the count.
      if (level == LogLevel::Warning &&
          message.find("threadManager.workers") != std::string::npos) {
        ++warnings;
      }
    });
    ThreadManager& threads = local->CreateObject("GameManager").AddComponent<ThreadManager>();
    threads.RunAsync([] {}, nullptr);
    EXPECT_EQ(threads.workerCount(), c.workers);
    EXPECT_EQ(warnings, c.warns ? 1 : 0);
  }
}

TEST_F(ThreadManagerTest, DestroyWaitsForRunningWorkDropsQueuedWorkAndUndeliveredDone) {
  UseSettings({{"threadManager", {{"workers", 1}}}});
  ThreadManager& threads = Make();
  Gate gate;
  std::atomic<bool> firstStarted{false};
  std::atomic<bool> firstFinished{false};
  std::atomic<bool> secondStarted{false};
  int done = 0;
  threads.RunAsync(
      [&] {
        firstStarted = true;
        gate.Wait();
        firstFinished = true;
      },
      [&] { ++done; });
  threads.RunAsync([&] { secondStarted = true; }, [&] { ++done; });
  ASSERT_TRUE(StepUntil([&] { return firstStarted.load(); }));

  // The manager says it is stopping before it waits: only then may the running job end.
  onLine = [&](const std::string& message) {
    if (message.find("thread manager stopping") != std::string::npos) gate.open = true;
  };
  engine->Destroy(threads);
  engine->Step(0.0);  // OnDestroy returns once the worker is joined
  EXPECT_TRUE(firstFinished);
  EXPECT_FALSE(secondStarted);
  // Dropped work is no longer waited on.
  EXPECT_TRUE(engine->Service<PendingWork>().idle());
  for (int i = 0; i < 10; ++i) engine->Step(0.0);
  EXPECT_EQ(done, 0);
  std::lock_guard lock(linesMutex);
  ASSERT_FALSE(lines.empty());
  EXPECT_THAT(lines.back().message, HasSubstr("waiting for 1 running job(s), dropping 1 queued"));
}

TEST_F(ThreadManagerTest, EngineShutdownNeverDeliversDone) {
  ThreadManager& threads = Make();
  // Atomic as several workers may raise it. Its final value isn't checked, since how many of the
  // four jobs start before shutdown depends on timing.
  std::atomic<int> ran{0};
  int done = 0;
  for (int i = 0; i < 4; ++i) threads.RunAsync([&] { ++ran; }, [&] { ++done; });
  engine->Shutdown();  // whatever each job had reached, no completion is delivered
  EXPECT_EQ(done, 0);
}

}  // namespace
}  // namespace engine::testing
