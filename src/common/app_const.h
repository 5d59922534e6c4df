#pragma once

#include <string>
#include <vector>

namespace engine {
class Application;
class Settings;
}  // namespace engine

// The game's constants and process-wide switches, read by the startup and by the scripts.
//
// The server addresses, the web address and the application id come from the settings file
// (Configure, called by the shell at boot); until then they hold the values of the built-in
// settings. Everything here is main-thread only.
class AppConst {
 private:
  // The values of the built-in settings.
  static constexpr const char* kReleaseUrl = "http://127.0.0.1:8000/";
  static constexpr const char* kTestUrl = "http://127.0.0.1:8001/";
  static constexpr const char* kWebUrl = "http://127.0.0.1:8000/StreamingAssets/";
  static constexpr const char* kAppId = "0";
  // The values Configure fills in; the public names below read them.
  static inline std::string releaseUrl_ = kReleaseUrl;
  static inline std::string testUrl_ = kTestUrl;
  static inline std::string webUrl_ = kWebUrl;
  static inline std::string appId_ = kAppId;
  static inline std::string dataPath_;
  static inline bool mobile_ = false;

 public:
  AppConst() = delete;

  // Reads "server.releaseUrl", "server.testUrl", "server.webUrl" and "appId" (the values of the
  // built-in settings when missing), puts HTTP_SERVER_IP back to the release server and remembers
  // the platform and the data path. The server addresses must be http:// or https:// base URLs with
  // a host, ending with '/', without spaces or control characters; anything else is a SettingsError
  // naming the key (not the value, which may carry credentials). Nothing changes on error.
  static void Configure(const engine::Settings& settings, const engine::Application& application);

  // The game server the game talks to; the scripts may switch it between the servers below.
  static inline std::string HTTP_SERVER_IP = kReleaseUrl;
  static inline const std::string& HTTP_SERVER_IP_DEV = releaseUrl_;
  static inline const std::string& HTTP_SERVER_IP_TEST = testUrl_;
  static inline const std::string& HTTP_SERVER_IP_PRE_RELEASE = testUrl_;
  static inline const std::string& HTTP_SERVER_IP_RELEASE = releaseUrl_;

  static inline bool DevMode = false;
  static inline bool debugMode = true;
  // Debug behaviour: debugMode, and never on a phone.
  static bool DebugMode() { return !mobile_ && debugMode; }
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
  static inline const std::string& WebUrl = webUrl_;
  static inline const std::string VersionTXTExtendsName = ".txt";
  static inline const std::string& APPID = appId_;

  // The framework's folder inside the application data path.
  static std::string FrameworkRoot() { return dataPath_ + "/" + AppName; }
};
