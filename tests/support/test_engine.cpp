/*
 * Gives a test its own folder on disk and an engine whose data and content folders default to
 * places inside it.
 */
#include "support/test_engine.h"

#include <unistd.h>

#include <atomic>
#include <fstream>

namespace engine::testing {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  // The process id separates test programs running at once; the counter separates folders within
  // one process.
  path_ = std::filesystem::temp_directory_path() /
          ("pusher-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // Passing an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& relative, const std::string& content) const {
  const std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << content;
}

TestEngine::TestEngine(EngineConfig config) {
  if (config.application.dataRoot.empty()) config.application.dataRoot = dir.path() / "data";
  if (config.application.contentDir.empty()) config.application.contentDir = dir.path() / "content";
  engine = std::make_unique<Engine>(std::move(config));
}

}  // namespace engine::testing
