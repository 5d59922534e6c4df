#pragma once

#include <string>
#include <vector>

namespace engine {
class Engine;
class Settings;
}  // namespace engine

// The game's constants and process-wide switches, read by the startup and by the scripts.
//
// The server addresses, the web address and the application id come from the settings file
// (Configure, called by the shell at boot) and belong to one engine: they are kept as an engine
// service and read through the engine, so two engines in one process may run against different
// servers. Until Configure they hold the values of the built-in settings. The script-visible
// variables (HTTP_SERVER_IP, the flags, the identifiers, the tips) are the class's statics, as
// scripts know them. Everything here is main-thread only.
class AppConst {
 private:
  // The values of the built-in settings.
  static constexpr const char* kReleaseUrl = "http://127.0.0.1:8000/";
  static constexpr const char* kTestUrl = "http://127.0.0.1:8001/";
  static constexpr const char* kWebUrl = "http://127.0.0.1:8000/StreamingAssets/";
  static constexpr const char* kAppId = "0";

 public:
  AppConst() = delete;

  // One engine's configuration: what Configure read (the built-in values until then).
  struct Config {
    std::string releaseUrl = kReleaseUrl;
    std::string testUrl = kTestUrl;
    std::string webUrl = kWebUrl;
    std::string appId = kAppId;
  };
  // The engine's configuration; the built-in one for an engine never configured.
  static const Config& ConfigOf(const engine::Engine& engine);

  // Reads "server.releaseUrl", "server.testUrl", "server.webUrl" and "appId" (the values of the
  // built-in settings when missing) into the engine's configuration and puts HTTP_SERVER_IP back
  // to the release server. The server addresses must be http:// or https:// base URLs with a
  // host, ending with '/', without spaces or control characters; anything else is a SettingsError
  // naming the key (not the value, which may carry credentials). Nothing changes on error.
  static void Configure(const engine::Settings& settings, engine::Engine& engine);

  // The game server the game talks to; the scripts may switch it between the servers below.
  static inline std::string HTTP_SERVER_IP = kReleaseUrl;
  static const std::string& HTTP_SERVER_IP_DEV(engine::Engine& engine) {
    return ConfigOf(engine).releaseUrl;
  }
  static const std::string& HTTP_SERVER_IP_TEST(engine::Engine& engine) {
    return ConfigOf(engine).testUrl;
  }
  static const std::string& HTTP_SERVER_IP_PRE_RELEASE(engine::Engine& engine) {
    return ConfigOf(engine).testUrl;
  }
  static const std::string& HTTP_SERVER_IP_RELEASE(engine::Engine& engine) {
    return ConfigOf(engine).releaseUrl;
  }

  static inline bool DevMode = false;
  static inline bool debugMode = true;
  // Debug behaviour: debugMode, and never on a phone (the engine's platform).
  static bool DebugMode(engine::Engine& engine);
  static inline bool HotUpdate = true;
  static inline bool ShowFps = true;

  // The device's advertising identifier, once the platform told it.
  static inline std::string Adid;
  static inline std::string attributionId;
  static inline std::string messagingToken;

  // The tips the loading scene shows while it unpacks and loads.
  static inline std::vector<std::string> DecompressStr = {
      "Downloading assets...",
      "Loading game",
      "Releasing the buffalos",
      "Affixing the reels...",
      "Finding out where's the gold...",
      "Rolling out the red carpet...",
      "Looking for dolphin treasure...",
      "Linking progressives...",
      "Polishing slots...",
  };

  static inline bool IsInit = true;
  static inline const std::string DownloadFilesPath = "MyPlugins/Tessel/Temp";
  static inline bool MobileScreenDebug = false;
  static constexpr bool LuaByteMode = false;
  static constexpr bool LuaBundleMode = false;
  // Seconds between the framework's timer ticks.
  static constexpr int TimerInterval = 1;
  static constexpr int GameFrameRate = 60;
  static inline bool EditMode = false;

  static inline const std::string AppName = "MyPlugins/Tessel";
  // The list of script bundles and the file-name pattern of template-object files.
  static inline const std::string BundlePackageInfoFile = "Lua/bundle_package.json";
  static inline const std::string BundlePackagePattern = "*.template.json";
  static inline const std::string LuaDir = "Lua/";
  static inline const std::string AppPrefix = "MyPlugins/Tessel_";
  static inline const std::string ExtName = ".bundle";
  static inline const std::string AssetDir = "StreamingAssets";
  static inline const std::string TesselPath = "/MyPlugins";
  static inline const std::string ForceUpdateTip =
      "Please go to store to update our new machines & new features!";
  // Where a development web server offers the packaged content.
  static const std::string& WebUrl(engine::Engine& engine) { return ConfigOf(engine).webUrl; }
  static inline const std::string VersionTXTExtendsName = ".txt";
  static const std::string& APPID(engine::Engine& engine) { return ConfigOf(engine).appId; }

  // The framework's folder inside the engine's application data path.
  static std::string FrameworkRoot(engine::Engine& engine);
};
