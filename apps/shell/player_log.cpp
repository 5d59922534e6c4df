/*
 * Opens the run's log file under the data root and attaches it to the engine log. Failures come
 * back as text, not exceptions, so the caller can warn and carry on.
 */
#include "apps/shell/player_log.h"

#include <fmt/format.h>
#include <spdlog/common.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <system_error>

namespace shell {

std::filesystem::path PlayerLogPath(const std::filesystem::path& dataRoot) {
  return dataRoot / "logs" / "player.log";
}

std::optional<std::string> AddPlayerLog(engine::Log& log, const std::filesystem::path& dataRoot) {
  const std::filesystem::path file = PlayerLogPath(dataRoot);
  std::error_code error;
  // A folder that already exists is no error, so later runs pass here too.
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) {
    return fmt::format("{}: cannot create the log folder: {}", file.parent_path().string(),
                       error.message());
  }
  try {
    // The sink opens its file while being constructed and throws spdlog_ex if it cannot.
    log.AddSink(std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string(),
                                                                    /*truncate=*/true));
  } catch (const spdlog::spdlog_ex& e) {
    return fmt::format("{}: cannot open the player log: {}", file.string(), e.what());
  }
  return std::nullopt;
}

}  // namespace shell
