#include "common/app_const.h"

#include <fmt/format.h>

#include <string_view>

#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/settings.h"

namespace {

// An http:// or https:// URL with a host, ending with '/', made of visible characters only.
bool IsBaseUrl(std::string_view url) {
  std::string_view rest;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (url.substr(0, scheme.size()) == scheme) rest = url.substr(scheme.size());
  }
  if (rest.empty() || rest.front() == '/' || rest.back() != '/') return false;
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return false;
  }
  return true;
}

std::string ReadBaseUrl(const engine::Settings& settings, std::string_view key,
                        std::string_view def) {
  std::string url = settings.GetString(key, def);
  if (!IsBaseUrl(url)) {
    throw engine::SettingsError(
        fmt::format("{}: key '{}' must be an http:// or https:// base URL ending with '/'",
                    settings.SourceOf(key), key));
  }
  return url;
}

}  // namespace

const AppConst::Config& AppConst::ConfigOf(const engine::Engine& engine) {
  static const Config kBuiltIn;
  const Config* config = engine.FindService<Config>();
  return config != nullptr ? *config : kBuiltIn;
}

bool AppConst::DebugMode(engine::Engine& engine) {
  return !engine.application().isMobilePlatform() && debugMode;
}

std::string AppConst::FrameworkRoot(engine::Engine& engine) {
  return engine.application().dataPath() + "/" + AppName;
}

void AppConst::Configure(const engine::Settings& settings, engine::Engine& engine) {
  // A "server" that is not an object would make every server key quietly take its default.
  if (const nlohmann::json* server = settings.Find("server");
      server != nullptr && !server->is_null() && !server->is_object()) {
    throw engine::SettingsError(
        fmt::format("{}: key 'server' must be an object", settings.SourceOf("server")));
  }
  // Everything is read before anything changes.
  std::string release = ReadBaseUrl(settings, "server.releaseUrl", kReleaseUrl);
  std::string test = ReadBaseUrl(settings, "server.testUrl", kTestUrl);
  std::string web = ReadBaseUrl(settings, "server.webUrl", kWebUrl);
  std::string appId = settings.GetString("appId", kAppId);
  // The development switch: on a desktop, debug mode reads the content folder directly and skips
  // the extraction; "debugMode": false runs a desktop the way a device does.
  const bool debug = settings.GetBool("debugMode", true);
  Config& config = engine.Service<Config>();
  config.releaseUrl = std::move(release);
  config.testUrl = std::move(test);
  config.webUrl = std::move(web);
  config.appId = std::move(appId);
  HTTP_SERVER_IP = config.releaseUrl;
  debugMode = debug;
}
