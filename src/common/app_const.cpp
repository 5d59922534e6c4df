#include "common/app_const.h"

#include <fmt/format.h>

#include <string_view>

#include "platform/core/application.h"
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

void AppConst::Configure(const engine::Settings& settings, const engine::Application& application) {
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
  releaseUrl_ = std::move(release);
  testUrl_ = std::move(test);
  webUrl_ = std::move(web);
  appId_ = std::move(appId);
  dataPath_ = application.dataPath();
  mobile_ = application.isMobilePlatform();
  HTTP_SERVER_IP = releaseUrl_;
  debugMode = debug;
}
