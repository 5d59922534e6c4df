/*
 * Answers questions about the platform, storage locations, network and chosen server by asking the
 * application, the preferences and AppConst on each call. Nothing is cached here, so a changed
 * preference or debug mode shows in the next answer. The one value stored is the "GameNet"
 * preference, written by SetGameNet and read by GetGameNet.
 */
#include "script/util.h"

#include <algorithm>

#include "common/app_const.h"
#include "platform/core/ascii.h"
#include "platform/core/prefs.h"
#include "platform/net/web_request.h"
#include "platform/script/script_error.h"
#include "platform/sdk/advertising_id_service.h"

#define ENGINE_LOG_DOMAIN "script"

namespace {

constexpr std::string_view kGameNetKey = "GameNet";

// The name can span folders: for the header's myplugins/tessel, a user data root of /data gives
// /data/myplugins/tessel/ in DataPath.
std::string LowerAppName() {
  return engine::AsciiLower(AppConst::AppName);
}

}  // namespace

// The mobile test comes first, so debug mode changes the location on desktop only. Each branch
// ends with "/", which lets callers append a file name directly.
std::string Util::DataPath(engine::Engine& engine) {
  const engine::Application& app = engine.application();
  if (app.isMobilePlatform()) return app.persistentDataPath() + "/" + LowerAppName() + "/";
  if (AppConst::DebugMode(engine)) return app.dataPath() + "/StreamingAssets/";
  return app.userDataRoot() + "/" + LowerAppName() + "/";
}

std::string Util::DataPathURL(engine::Engine& engine) {
  std::string path = DataPath(engine);
  std::replace(path.begin(), path.end(), '\\', '/');
  // The literal form scripts concatenate and compare: a rooted path gives "file:////..." (the
  // web request reads that form).
  return "file:///" + path;
}

// Only the Android form is a URL with a scheme; "!/" separates the archive's path from the entry
// inside it. The other platforms get a plain path.
std::string Util::AppContentPathURL(engine::Engine& engine) {
  const engine::Application& app = engine.application();
  switch (app.platform()) {
    case engine::Platform::Android:
      return "jar:file://" + app.dataPath() + "!/assets/";
    case engine::Platform::IPhone:
      return app.dataPath() + "/Raw/";
    default:
      return app.dataPath() + "/StreamingAssets/";
  }
}

bool Util::NetAvailable(engine::Engine& engine) {
  return engine.application().internetReachability() != engine::Reachability::None;
}

bool Util::IsWifi(engine::Engine& engine) {
  return engine.application().internetReachability() == engine::Reachability::LocalNetwork;
}

std::string Util::GetFilePrefix(engine::Engine& engine) {
  return engine.application().platform() == engine::Platform::Android ? "file:///" : "file://";
}

void Util::Shock(engine::Engine& engine) {
  ENGINE_LOG_INFO(engine.log(), "Util.Shock: no vibration on this device");
}

void Util::Log(engine::Engine& engine, std::string_view str) {
  ENGINE_LOG_INFO(engine.log(), "{}", str);
}

void Util::LogWarning(engine::Engine& engine, std::string_view str) {
  ENGINE_LOG_WARNING(engine.log(), "{}", str);
}

void Util::LogError(engine::Engine& engine, std::string_view str) {
  ENGINE_LOG_ERROR(engine.log(), "{}", str);
}

void Util::CrashTest() {
  throw engine::ScriptError("null reference: CrashTest used an object that does not exist");
}

void Util::QuitApplication(engine::Engine& engine) {
  ENGINE_LOG_ERROR(engine.log(), "退出游戏");
  engine.application().Quit();
}

bool Util::CheckEnvironment() {
  return true;
}

void Util::SetGameNet(engine::Engine& engine, std::string_view NetName) {
  engine.prefs().SetString(kGameNetKey, NetName);
}

// An unset preference reads as "production" and so ends at the release server. The comparison is
// exact: "External" selects release too.
std::string Util::GetGameNet(engine::Engine& engine) {
  const std::string net = engine.prefs().GetString(kGameNetKey, "production");
  if (net == "external") return AppConst::HTTP_SERVER_IP_TEST(engine);
  return AppConst::HTTP_SERVER_IP_RELEASE(engine);
}

// Compares the AppConst::HTTP_SERVER_IP value itself and does not read the preference that
// SetGameNet writes.
bool Util::GetDevMode(engine::Engine& engine) {
  return AppConst::HTTP_SERVER_IP != AppConst::HTTP_SERVER_IP_RELEASE(engine);
}

void Util::RequestIDFA(engine::Engine& engine, engine::ScriptFunction callback) {
  if (engine.application().isMobilePlatform()) {
    if (auto* service = engine.FindService<engine::AdvertisingIdService>()) {
      // The lambda holds its own copy of the callback because the answer may come after this
      // function has returned. The return below keeps the fallback from calling it a second time.
      service->RequestAdvertisingId([callback](const engine::AdvertisingIdAnswer& answer) mutable {
        callback.CallOnce({engine::Value(answer.identifier)});
      });
      return;
    }
  }
  callback.CallOnce({engine::Value(engine.application().deviceUniqueIdentifier())});
}
