/*
 * Runs the download managers inside a test engine and records what they report. SetUp puts the
 * in-memory server behind the engine's HTTP client, starts collecting log lines and creates both
 * managers on one host object. Tests then start transfers through Download, whose callbacks fill
 * an Events record, and move time on with Step or StepUntil. The frame counter links the two: each
 * success is stored with the frame in which it arrived.
 */
#include "download_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/net/http_client.h"
#include "support/step_until.h"

namespace download_test {

namespace fs = std::filesystem;

void DownloadFixture::SetUp() {
  if (!overTheNetwork) {
    engine->SetService(std::make_shared<engine::HttpClient>(*engine, server.transport()));
  }
  // The receiver writes into this fixture, so TearDown removes it again by the number kept here.
  receiver_ = engine->log().AddReceiver(
      [this](const std::string& message, const std::string& stack, engine::LogLevel level) {
        log.push_back({level, message, stack});
      });
  engine::SceneObject& host = engine->CreateObject("DownloadHost");
  manager = &host.AddComponent<DownloadManager>();
  assets = &host.AddComponent<AssetsManager>();
  ASSERT_EQ(DownloadManager::Instance(*engine), manager);
  ASSERT_NE(manager->core(), nullptr);
  ASSERT_EQ(AssetsManager::Instance(*engine), assets);
  ASSERT_NE(assets->assetsStorage, nullptr);
}

void DownloadFixture::TearDown() {
  engine->log().RemoveReceiver(receiver_);
}

void DownloadFixture::Step() {
  engine->Step(0.02);
  // Counted after the engine's step, so callbacks fired within one step all see the same number.
  ++frame;
}

bool DownloadFixture::StepUntil(const std::function<bool()>& done) {
  if (overTheNetwork) {
    // A negative result means the condition never held. Passing the fixture's Step keeps the frame
    // counter going here too.
    return engine::testing::StepUntil(*engine, 0.02, done, [this] { Step(); }) >= 0;
  }
  // 3000 steps of 0.02 s make the 60 s limit. The condition is tested before each step, so one
  // that already holds costs no frame.
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    Step();
  }
  return done();
}

DownloadCore::WorkerPtr DownloadFixture::Download(const std::string& urlBase,
                                                  const std::string& urlDetail,
                                                  const std::string& localPath, int priority,
                                                  Events& events) {
  // The callbacks keep a reference to the record, which must therefore outlive each step in which
  // this download can still report.
  return manager->Download(
      urlBase, urlDetail, localPath, priority,
      [&events](const DownloadProgressChangedEventArg& e) { events.progress.push_back(e); },
      [this, &events](const DownloadSuccessedEventArg& e) {
        events.successes.push_back(e);
        events.successFrames.push_back(frame);
      },
      [&events](const DownloadFailedEventArg& e) { events.failures.push_back(e); });
}

std::string DownloadFixture::TempPath(const std::string& relative) const {
  return (engine.dir.path() / relative).generic_string();
}

std::vector<std::string> DownloadFixture::LogLinesWith(const std::string& part) const {
  std::vector<std::string> lines;
  for (const LogLine& line : log) {
    if (line.message.find(part) != std::string::npos) lines.push_back(line.message);
  }
  return lines;
}

void DownloadFixture::SetReachable(bool reachable) {
  engine->application().SetInternetReachability(reachable ? engine::Reachability::LocalNetwork
                                                          : engine::Reachability::None);
}

std::vector<std::string> DownloadFixture::RunningUrls() {
  std::vector<std::string> urls;
  for (const auto& worker : core().runningWorkers()) urls.push_back(worker->Url);
  return urls;
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& content) {
  // Missing parent folders are created first, as opening the stream would not create them; an
  // existing file is overwritten.
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace download_test
