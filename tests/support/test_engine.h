#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/engine.h"

namespace engine::testing {

// A temporary folder removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes `content` to path()/relative, creating the folders on the way.
  void Write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// An engine whose user data root is a fresh temporary folder.
struct TestEngine {
  TempDir dir;
  std::unique_ptr<Engine> engine;
  explicit TestEngine(EngineConfig config = {});
  Engine* operator->() { return engine.get(); }
  Engine& operator*() { return *engine; }
};

}  // namespace engine::testing
