#pragma once

// The application facts a game script can ask about: which platform it runs on, where its data
// lives, the version, the network state, a stable device id, and the requests it may make of the
// host (open a URL, keep the screen awake, quit).
//
// The shell runs on a desktop but can present itself as a phone so that mobile code paths of the
// content run. The platform decides the path layout, mirroring where each platform keeps the
// packaged content:
//   desktop:  dataPath = <content>          contentPath = <content>/StreamingAssets
//   iPhone:   dataPath = <content>          contentPath = <content>/Raw
//   Android:  dataPath = <content>/base.apk contentPath = jar:file://<content>/base.apk!/assets
// (on Android the application package is a ZIP, which the content loader reads through the
// "jar:" URL). persistentDataPath is <dataRoot>/persistent on every platform.
// All paths are absolute strings with forward slashes and no trailing slash.

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/log.h"

namespace engine {

enum class Platform { DesktopPlayer, DesktopEditor, Android, IPhone };

// "desktop-player", "desktop-editor", "android", "iphone" (exact, lower case).
std::optional<Platform> ParsePlatform(std::string_view name);
std::string_view PlatformName(Platform platform);
bool IsMobile(Platform platform);

enum class Reachability { None, LocalNetwork, Carrier };

// "none", "local-network", "carrier".
std::optional<Reachability> ParseReachability(std::string_view name);
std::string_view ReachabilityName(Reachability reachability);

// Where the shell keeps per-user data: $XDG_DATA_HOME/pusher-shell when XDG_DATA_HOME is an
// absolute path, else $HOME/.local/share/pusher-shell, else <temp dir>/pusher-shell when HOME is
// not set either (e.g. a bare service environment).
std::filesystem::path DefaultUserDataRoot();

struct ApplicationConfig {
  std::filesystem::path contentDir;
  // Empty means DefaultUserDataRoot().
  std::filesystem::path dataRoot;
  Platform platform = Platform::DesktopPlayer;
  std::string version = "1.0.0";
  Reachability reachability = Reachability::LocalNetwork;
  // Record opened URLs instead of launching a browser (headless runs and tests).
  bool recordUrls = true;
};

// Not thread safe except where noted: the engine uses it from the main thread.
class Application {
 public:
  // Creates the persistent data folder when it is missing (an error line on the log when that
  // fails). `log` must outlive the application.
  Application(ApplicationConfig config, Log& log);
  // Reaps URL-opener processes that have finished, without waiting for the others.
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  const std::string& dataPath() const { return dataPath_; }
  const std::string& contentPath() const { return contentPath_; }
  const std::string& persistentDataPath() const { return persistentDataPath_; }
  const std::string& userDataRoot() const { return userDataRoot_; }

  const std::string& version() const { return config_.version; }
  Platform platform() const { return config_.platform; }
  bool isMobilePlatform() const { return IsMobile(config_.platform); }
  bool isEditor() const { return config_.platform == Platform::DesktopEditor; }

  Reachability internetReachability() const { return reachability_.load(); }
  // Thread safe: a network monitor may change it from its own thread.
  void SetInternetReachability(Reachability reachability) { reachability_.store(reachability); }

  // 32 lower-case hex characters, made from std::random_device on first use and kept in
  // <persistentDataPath>/device-id, so every later run reports the same id. A stored file that
  // cannot be read or does not hold such an id is replaced. When the file cannot be written the
  // id still holds for this run (with an error line). Thread safe.
  const std::string& deviceUniqueIdentifier() const;

  // Keep-the-screen-awake request; the desktop shell only records it.
  bool neverSleep() const { return neverSleep_; }
  void SetNeverSleep(bool neverSleep) { neverSleep_ = neverSleep; }

  // Asks the host to open a URL. With recordUrls the URL is added to openedUrls() and logged;
  // otherwise `xdg-open <url>` is started directly (no shell, environment inherited) and not
  // waited for. Refused with an error line: an empty URL, one with control characters, and one
  // starting with '-' (the opener would take it as an option). A failed start is an error line.
  void OpenURL(std::string_view url);
  const std::vector<std::string>& openedUrls() const { return openedUrls_; }

  // Requests the end of the run; the engine checks the flag at the end of the frame.
  void Quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

 private:
  void ReapFinishedChildren();
  void LaunchOpener(const std::string& url);
  std::string LoadOrCreateDeviceId() const;

  ApplicationConfig config_;
  Log& log_;
  std::string userDataRoot_;
  std::string persistentDataPath_;
  std::string dataPath_;
  std::string contentPath_;
  std::atomic<Reachability> reachability_;
  bool neverSleep_ = false;
  bool quitRequested_ = false;
  std::vector<std::string> openedUrls_;
  std::vector<pid_t> children_;

  mutable std::once_flag deviceIdOnce_;
  mutable std::string deviceId_;
};

}  // namespace engine
