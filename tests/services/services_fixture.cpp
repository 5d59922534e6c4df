/*
 * Builds the surroundings the service tests run in: an engine with settings, log capture and a Lua
 * state, and a local HTTP server for content and analytics. Setup order matters, since the log
 * receiver, settings, classes and bindings go in before the Lua manager, and the recorder script
 * runs last. Script calls then collect in a Lua table that Calls reads back, while log messages
 * collect in lines_ for the Log helpers. Time advances only through engine steps, which tests
 * request with Run or RunUntil.
 */
#include "services_fixture.h"

#include <fstream>
#include <sstream>

#include "platform/framework/manager_registry.h"
#include "platform/platform_classes.h"
#include "platform/script/lua_state.h"
#include "script/lua_manager.h"
#include "script/util.h"
#include "services/services_bindings.h"
#include "services/services_classes.h"
#include "support/step_until.h"

namespace services_testing {

LocalGameServer::LocalGameServer(nlohmann::json remoteConfig) : root_(dir_.path() / "root") {
  std::filesystem::create_directories(root_);
  devserver::Config config;
  config.root = root_.string();
  config.services.receiptKey = "test-receipt-key-kept-on-the-server";
  config.services.analyticsFile = analyticsFile().string();
  config.services.remoteConfig = std::move(remoteConfig);
  server_ = std::make_unique<devserver::DevServer>(config, log_);
  // Port 0 lets the system pick a free port. The number returned is kept, because BaseUrl and a
  // later Start depend on it.
  port_ = server_->Start(0);
}

LocalGameServer::~LocalGameServer() {
  // A test may have called Stop already, so the server's Stop has to accept being called twice.
  server_->Stop();
}

std::string LocalGameServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

void LocalGameServer::Stop() {
  server_->Stop();
}

void LocalGameServer::Start() {
  server_->Start(port_);
}

std::vector<nlohmann::json> LocalGameServer::AnalyticsLines() const {
  std::vector<nlohmann::json> lines;
  std::ifstream in(analyticsFile());
  std::string line;
  while (std::getline(in, line)) {
    // With exceptions turned off, a malformed line becomes a discarded JSON value that still takes
    // its place in the result, instead of throwing.
    if (!line.empty()) lines.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return lines;
}

engine::EngineConfig ConfigFor(engine::Platform platform, const std::filesystem::path& dataRoot) {
  engine::EngineConfig config;
  config.application.platform = platform;
  config.application.dataRoot = dataRoot;
  return config;
}

ServicesFixture::ServicesFixture(const std::string& settings, engine::Platform platform,
                                 const std::filesystem::path& dataRoot) {
  // A folder made here is owned by the fixture and goes with it; one passed in stays the caller's,
  // which lets two fixtures in turn share saved data.
  if (dataRoot.empty()) {
    ownDir_ = std::make_unique<engine::testing::TempDir>();
    dataRoot_ = ownDir_->path();
  } else {
    dataRoot_ = dataRoot;
  }
  engine_ = std::make_unique<engine::Engine>(ConfigFor(platform, dataRoot_));
  // Attached straight after construction so that messages from the rest of the setup are kept as
  // well. The lambda holds this, so the fixture must stay where it was built.
  engine_->log().AddReceiver(
      [this](const std::string& message, const std::string&, engine::LogLevel level) {
        lines_.push_back({message, level});
      });
  settings_ = std::make_shared<engine::Settings>(
      engine::Settings::FromJson(nlohmann::json::parse(settings), "test settings"));
  engine_->SetService(settings_);
  // The services' classes, for scenes and scripts, as the shell registers them.
  engine::RegisterPlatformClasses(engine_->classes());
  RegisterServicesClasses(engine_->classes());
  engine_->Service<engine::ScriptBindings>().Add(&RegisterServicesBindings, "services");
  engine_->CreateObject(std::string(engine::ManagerRegistry::kHostName));
  lua_ = engine_->Service<engine::ManagerRegistry>().AddManager<LuaManager>("LuaManager");
  // A constructor cannot use the ASSERT macros, so a null manager is only recorded here and stops
  // the Lua call below.
  EXPECT_NE(lua_, nullptr);
  // The __index function answers for whatever name a script calls, so no list of SDK functions is
  // needed. Using select('#') keeps nil arguments: record("Social", "Login", nil, 0) is stored as
  // "Social.Login(nil,0)", and a call without arguments has no brackets.
  Lua(R"lua(
    received = {}
    local function recorder(module)
      return setmetatable({}, {__index = function(_, name)
        return function(...)
          local parts = {}
          for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end
          local text = module .. "." .. name
          if #parts > 0 then text = text .. "(" .. table.concat(parts, ",") .. ")" end
          received[#received + 1] = text
        end
      end})
    end
    function record(module, name, ...) recorder(module)[name](...) end
    SDK = recorder("SDK")
    AppPauseUtil = recorder("AppPauseUtil")
    function receivedCount() return #received end
    function receivedAt(i) return received[i] end
  )lua");
}

ServicesFixture::~ServicesFixture() {
  // Members are destroyed in reverse order, so lines_ would go before engine_. Resetting the
  // engine first keeps lines_ alive for anything logged during its shutdown.
  engine_.reset();
}

void ServicesFixture::Lua(const std::string& code) {
  ASSERT_NE(lua_, nullptr);
  // A failed ASSERT leaves only this method; the calling test carries on.
  ASSERT_TRUE(lua_->lua()->DoString(code)) << LogText();
}

std::vector<std::string> ServicesFixture::Calls() {
  std::vector<std::string> out;
  const auto count = lua_->CallFunction("receivedCount", {});
  if (!count || count->empty()) return out;
  const int n = Util::Int(count->front());
  // Lua counts from 1, so the loop includes n.
  for (int i = 1; i <= n; ++i) {
    const auto at = lua_->CallFunction("receivedAt", {i});
    if (at && !at->empty()) {
      if (const auto* text = at->front().get_if<std::string>()) out.push_back(*text);
    }
  }
  return out;
}

std::vector<std::string> ServicesFixture::Calls(const std::string& prefix) {
  std::vector<std::string> out;
  for (std::string& call : Calls()) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (call.rfind(prefix, 0) == 0) out.push_back(std::move(call));
  }
  return out;
}

void ServicesFixture::ClearCalls() {
  // The recorders look up the global by name at each call, so they write to the new table from
  // here on.
  Lua("received = {}");
}

void ServicesFixture::Run(double seconds, double dt) {
  // Adding 0.5 rounds to the nearest frame: 0.3 / 0.1 comes out just under 3 in floating point and
  // would otherwise be cut to 2.
  const int frames = static_cast<int>(seconds / dt + 0.5);
  for (int i = 0; i < frames; ++i) engine_->Step(dt);
}

bool ServicesFixture::RunUntil(const std::function<bool()>& done, double dt, int maxFrames) {
  engine::testing::StepLimits limits;
  limits.idleFrames = maxFrames;
  return engine::testing::StepUntil(*engine_, dt, done, limits) >= 0;
}

int ServicesFixture::LogCount(const std::string& text) const {
  int n = 0;
  // A line counts once however often the text occurs in it.
  for (const Line& line : lines_) n += line.message.find(text) != std::string::npos ? 1 : 0;
  return n;
}

bool ServicesFixture::LogHas(const std::string& text, engine::LogLevel level) const {
  for (const Line& line : lines_) {
    // The level must be equal; a more severe line does not match.
    if (line.level == level && line.message.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string ServicesFixture::LogText() const {
  std::ostringstream out;
  for (const Line& line : lines_) out << line.message << '\n';
  return out.str();
}

}  // namespace services_testing
