#pragma once
// The engine configuration of targets that need an engine: its folders below the system's
// temporary folder, never the user's data.
#include <filesystem>

#include "platform/core/engine.h"

namespace fuzz {

inline engine::EngineConfig EngineConfig() {
  engine::EngineConfig config;
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "pusher-fuzz";
  config.application.dataRoot = root / "data";
  config.application.contentDir = root / "content";
  return config;
}

}  // namespace fuzz
