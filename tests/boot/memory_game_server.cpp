/*
 * Answers the game's version-check requests from memory. One function picks a single decoded field
 * out of a form body; the other returns a handler that owns its copy of the configuration and uses
 * the first to read the request. Each job ends as a 404, the fixed answer or a computed one.
 */
#include "memory_game_server.h"

#include <algorithm>
#include <filesystem>

#include "apps/devserver/md5.h"
#include "apps/devserver/version_check.h"

namespace boot_testing {

std::optional<std::string> FormField(const std::string& body, const std::string& name) {
  std::size_t at = 0;
  while (at <= body.size()) {
    // Without another '&' the search gives npos, cut down here to the body's size. `at` then
    // becomes size + 1, which ends the loop.
    const std::size_t end = std::min(body.find('&', at), body.size());
    const std::string pair = body.substr(at, end - at);
    const std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) == name) {
      std::string value;
      const std::string raw = eq == std::string::npos ? "" : pair.substr(eq + 1);
      // "a+b%21" becomes "a b!". A percent sign with fewer than two characters after it is copied
      // as it stands.
      for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+') {
          value += ' ';
        } else if (raw[i] == '%' && i + 2 < raw.size()) {
          value += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          value += raw[i];
        }
      }
      return value;
    }
    at = end + 1;
  }
  return std::nullopt;
}

engine::MemoryHttpTransport::Handler VersionCheckHandler(devserver::Config config) {
  return [config = std::move(config)](const engine::HttpJob& job) {
    if (job.url != std::string(kGameServer) + "Version/checkAppVersion")
      return engine::MemoryHttpAnswer::Status(404);
    if (config.answer) return engine::MemoryHttpAnswer::Ok(config.answer->dump());
    const devserver::VersionRequest asked{FormField(job.body, "appId"),
                                          FormField(job.body, "bigVersion"),
                                          FormField(job.body, "smallVersion")};
    // An empty root means there is no folder to look for packages in, so no hash is offered.
    const auto md5Of = [&config](const std::string& package) -> std::optional<std::string> {
      if (config.root.empty()) return std::nullopt;
      return devserver::FileMd5((std::filesystem::path(config.root) / package).string());
    };
    return engine::MemoryHttpAnswer::Ok(
        devserver::CheckVersion(config.versions, asked, kGameServer, md5Of).dump());
  };
}

}  // namespace boot_testing
