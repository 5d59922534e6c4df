#pragma once

// The engine of the download tests: a test engine with the download and assets managers on one
// host object, the in-memory download server behind its HTTP client, a record of the log, and
// stepping on the virtual clock. A suite against real servers sets `overTheNetwork` before
// SetUp: its client then uses the network and stepping waits for its completions by the rule
// of the fast mode (support/step_until.h).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "download/assets_manager.h"
#include "download/download_core.h"
#include "download/download_manager.h"
#include "download/download_worker.h"
#include "download_test_server.h"
#include "platform/core/log.h"
#include "support/test_engine.h"

namespace download_test {

struct LogLine {
  engine::LogLevel level;
  std::string message;
  std::string stackTrace;
};

// What the callbacks of one download received.
struct Events {
  std::vector<DownloadSuccessedEventArg> successes;
  std::vector<DownloadFailedEventArg> failures;
  std::vector<DownloadProgressChangedEventArg> progress;
  // The frame (fixture step count) of each success.
  std::vector<int> successFrames;
};

class DownloadFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One frame of 20 ms.
  void Step();
  // Steps until `done` holds, at most 60 s of game time (over the network: while requests are
  // in flight, no faster than real time); false when it never held.
  bool StepUntil(const std::function<bool()>& done);

  DownloadCore& core() { return *manager->core(); }
  // A download through the manager whose callbacks record into `events`.
  DownloadCore::WorkerPtr Download(const std::string& urlBase, const std::string& urlDetail,
                                   const std::string& localPath, int priority, Events& events);
  // A path under the test's temporary folder.
  std::string TempPath(const std::string& relative) const;
  // Messages of the log lines that contain `part`.
  std::vector<std::string> LogLinesWith(const std::string& part) const;
  void SetReachable(bool reachable);
  // URLs of the running workers, in list order.
  std::vector<std::string> RunningUrls();

  bool overTheNetwork = false;
  engine::testing::TestEngine engine;
  DownloadTestServer server;
  DownloadManager* manager = nullptr;
  AssetsManager* assets = nullptr;
  std::vector<LogLine> log;
  int frame = 0;

 private:
  int receiver_ = 0;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

}  // namespace download_test
