#pragma once

// The player log: the engine log's lines kept in <data root>/logs/player.log, started afresh
// (truncated) by every run so the file always tells about the last one.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/log.h"

namespace shell {

std::filesystem::path PlayerLogPath(const std::filesystem::path& dataRoot);

// Creates the logs folder when needed and adds a file sink to `log`. Returns why it failed
// (the file path and the system's reason), or nullopt; the run goes on without the file then.
std::optional<std::string> AddPlayerLog(engine::Log& log, const std::filesystem::path& dataRoot);

}  // namespace shell
