#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/sdk/side_services.h"

namespace engine {

// The desktop attribution stand-in: the install id is "services.attribution.id" (default an id
// made once per install, kept in <persistentDataPath>/attribution-id); the uninstall token is
// kept, never logged. Its log lines go to the engine log under "attribution".
class DesktopAttribution : public AttributionSdk {
 public:
  DesktopAttribution(Engine& engine, const Settings& settings);
  void SetDebugLog(bool on) override { debug_ = on; }
  void Init(const std::string& developerKey, const std::string& appId) override;
  void Start() override { started_ = true; }
  std::string GetAttributionId() const override { return started_ ? id_ : std::string(); }
  void UpdateUninstallToken(const std::string& token) override { uninstallToken_ = token; }
  void Log(const std::string& text) override;

  bool hasUninstallToken() const { return !uninstallToken_.empty(); }
  const std::string& uninstallToken() const { return uninstallToken_; }
  static void Install(Engine& engine, const Settings& settings);

 private:
  Engine& engine_;
  std::string id_;
  std::string uninstallToken_;
  bool debug_ = false;
  bool started_ = false;
};

// Starts a program with its arguments, each one argument, never through a shell; false when it
// could not be started. The default runs the program found on PATH (posix_spawnp).
using ProgramLauncher = std::function<bool(const std::vector<std::string>& argv)>;
ProgramLauncher SpawnLauncher();

// The desktop help desk: the FAQ and the conversation open in the system browser, through
// "xdg-open <url>", at "services.helpDesk.faqUrl" and "services.helpDesk.conversationUrl"
// (http:// or https:// URLs; a missing or other URL opens nothing and says so in the log).
class DesktopHelpDesk : public HelpDesk {
 public:
  DesktopHelpDesk(Engine& engine, const Settings& settings, ProgramLauncher launcher);
  void Install(const std::string& apiKey, const std::string& domain,
               const std::string& platformId) override;
  void Login(const std::string& identifier, const std::string& email,
             const std::string& name) override;
  void ShowFAQs() override;
  void ShowConversation() override;

  bool installed() const { return installed_; }
  bool loggedIn() const { return loggedIn_; }
  static void Install(Engine& engine, const Settings& settings,
                      ProgramLauncher launcher = SpawnLauncher());

 private:
  void Open(const std::string& url, const char* what);

  Engine& engine_;
  std::string faqUrl_;
  std::string conversationUrl_;
  ProgramLauncher launcher_;
  bool installed_ = false;
  bool loggedIn_ = false;
};

}  // namespace engine
