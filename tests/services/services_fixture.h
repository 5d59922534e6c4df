#pragma once

// An engine on a temporary data root with the settings the test gives, a Lua manager whose
// script modules SDK and AppPauseUtil record every call in order, and helpers to step the
// virtual clock.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/devserver/server.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/settings.h"
#include "support/test_engine.h"

class LuaManager;

namespace services_testing {

engine::EngineConfig ConfigFor(engine::Platform platform, const std::filesystem::path& dataRoot);

// The local game server on an ephemeral 127.0.0.1 port, with its static root, receipt key,
// analytics file and remote configuration in a temporary folder. Stop and Start again keep the
// port, so a client sees the same server go down and come back.
class LocalGameServer {
 public:
  explicit LocalGameServer(nlohmann::json remoteConfig = nlohmann::json::object());
  ~LocalGameServer();
  std::string BaseUrl() const;
  void Stop();
  void Start();
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path analyticsFile() const { return dir_.path() / "analytics.jsonl"; }
  // The lines of the analytics file, each parsed.
  std::vector<nlohmann::json> AnalyticsLines() const;
  std::string log() const { return log_.str(); }
  devserver::DevServer& server() { return *server_; }

 private:
  engine::testing::TempDir dir_;
  std::filesystem::path root_;
  std::ostringstream log_;
  std::unique_ptr<devserver::DevServer> server_;
  int port_ = 0;
};

class ServicesFixture {
 public:
  // `settings` is the JSON of the settings file; `dataRoot` empty means a fresh folder.
  explicit ServicesFixture(const std::string& settings,
                           engine::Platform platform = engine::Platform::Android,
                           const std::filesystem::path& dataRoot = {});
  ~ServicesFixture();

  engine::Engine& engine() { return *engine_; }
  const engine::Settings& settings() const { return *settings_; }
  LuaManager& lua() { return *lua_; }
  const std::filesystem::path& dataRoot() const { return dataRoot_; }

  // The calls the scripts received, in order, as "SDK.OnAdVLoaded" or
  // "AppPauseUtil.OnApplicationFocus(false)"; Lua values are written as tostring gives them.
  std::vector<std::string> Calls();
  // Only the calls that start with `prefix` ("SDK.OnAdV" for the rewarded ad's).
  std::vector<std::string> Calls(const std::string& prefix);
  void ClearCalls();
  // Runs Lua code in the state (fails the test on an error).
  void Lua(const std::string& code);

  // Steps frames of `dt` for `seconds` of game time.
  void Run(double seconds, double dt = 0.1);
  // Steps until `done` (bounded); false when it never held.
  bool RunUntil(const std::function<bool()>& done, double dt = 0.1, int maxFrames = 10000);

  // Log lines received so far that contain `text` (at `level`, or any level when null).
  int LogCount(const std::string& text) const;
  bool LogHas(const std::string& text, engine::LogLevel level) const;
  std::string LogText() const;

 private:
  struct Line {
    std::string message;
    engine::LogLevel level;
  };
  std::unique_ptr<engine::testing::TempDir> ownDir_;
  std::filesystem::path dataRoot_;
  std::unique_ptr<engine::Engine> engine_;
  std::shared_ptr<engine::Settings> settings_;
  LuaManager* lua_ = nullptr;
  std::vector<Line> lines_;
};

}  // namespace services_testing
