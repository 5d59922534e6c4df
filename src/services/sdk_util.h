#pragma once

#include <string>

namespace engine {
class Engine;
}

// The script-facing facade of the vendor bridges: remote-config reads, revenue reports to both
// analytics bridges, the help desk (engine::HelpDesk) and the ad operations of MyAds, one to
// one. Static; everything it keeps is kept per engine by the bridges it calls. The help desk's
// API key, domain and platform id are build settings ("helpDesk.apiKey", "helpDesk.domain",
// "helpDesk.platformId"); the key is never logged. Main thread only.
class SdkUtil {
 public:
  SdkUtil() = delete;

  // The line InitHelpDesk writes at error level before and after it installs the help desk.
  static constexpr const char* kHelpDeskMarker = "---- help desk ----";

  static std::string CloudReadRemoteConfig(engine::Engine& engine, const std::string& key);
  static void Revenue(engine::Engine& engine, const std::string& id, const std::string& count,
                      const std::string& money, const std::string& currency);
  static void InitHelpDesk(engine::Engine& engine);
  static void LoginHelpDesk(engine::Engine& engine, const std::string& pid);
  static void ShowFAQs(engine::Engine& engine);
  static void ShowConversation(engine::Engine& engine);
  static void ShowOfferWall() {}
  static bool IsOfferWallAvailable() { return false; }

  static void InitAdsSetUID(engine::Engine& engine, const std::string& userId);
  static bool PreLoadAdI(engine::Engine& engine);
  static bool PreLoadAdV(engine::Engine& engine);
  static bool IsLoadedAdI(engine::Engine& engine);
  static bool IsLoadedAdV(engine::Engine& engine);
  static void ShowAdI(engine::Engine& engine);
  static void ShowAdV(engine::Engine& engine);
  static void CreateBanner(engine::Engine& engine);
  static void ShowBanner(engine::Engine& engine);
  static void HideBanner(engine::Engine& engine);
  static void DestroyBanner(engine::Engine& engine);
};
