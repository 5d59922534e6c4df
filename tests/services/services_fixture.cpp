#include "services_fixture.h"

#include <sstream>

#include "platform/framework/manager_registry.h"
#include "script/lua_manager.h"
#include "script/util.h"

namespace services_testing {

engine::EngineConfig ConfigFor(engine::Platform platform, const std::filesystem::path& dataRoot) {
  engine::EngineConfig config;
  config.application.platform = platform;
  config.application.dataRoot = dataRoot;
  return config;
}

ServicesFixture::ServicesFixture(const std::string& settings, engine::Platform platform,
                                 const std::filesystem::path& dataRoot) {
  if (dataRoot.empty()) {
    ownDir_ = std::make_unique<engine::testing::TempDir>();
    dataRoot_ = ownDir_->path();
  } else {
    dataRoot_ = dataRoot;
  }
  engine_ = std::make_unique<engine::Engine>(ConfigFor(platform, dataRoot_));
  engine_->log().AddReceiver(
      [this](const std::string& message, const std::string&, engine::LogLevel level) {
        lines_.push_back({message, level});
      });
  settings_ = std::make_shared<engine::Settings>(
      engine::Settings::FromJson(nlohmann::json::parse(settings), "test settings"));
  engine_->SetService(settings_);
  engine_->CreateObject(std::string(engine::ManagerRegistry::kHostName));
  lua_ = engine_->Service<engine::ManagerRegistry>().AddManager<LuaManager>("LuaManager");
  EXPECT_NE(lua_, nullptr);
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
    SDK = recorder("SDK")
    AppPauseUtil = recorder("AppPauseUtil")
    function receivedCount() return #received end
    function receivedAt(i) return received[i] end
  )lua");
}

ServicesFixture::~ServicesFixture() {
  engine_.reset();
}

void ServicesFixture::Lua(const std::string& code) {
  ASSERT_NE(lua_, nullptr);
  ASSERT_TRUE(lua_->lua()->DoString(code)) << LogText();
}

std::vector<std::string> ServicesFixture::Calls() {
  std::vector<std::string> out;
  const auto count = lua_->CallFunction("receivedCount", {});
  if (!count || count->empty()) return out;
  const int n = Util::Int(count->front());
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
    if (call.rfind(prefix, 0) == 0) out.push_back(std::move(call));
  }
  return out;
}

void ServicesFixture::ClearCalls() {
  Lua("received = {}");
}

void ServicesFixture::Run(double seconds, double dt) {
  const int frames = static_cast<int>(seconds / dt + 0.5);
  for (int i = 0; i < frames; ++i) engine_->Step(dt);
}

bool ServicesFixture::RunUntil(const std::function<bool()>& done, double dt, int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    engine_->Step(dt);
  }
  return done();
}

int ServicesFixture::LogCount(const std::string& text) const {
  int n = 0;
  for (const Line& line : lines_) n += line.message.find(text) != std::string::npos ? 1 : 0;
  return n;
}

bool ServicesFixture::LogHas(const std::string& text, engine::LogLevel level) const {
  for (const Line& line : lines_) {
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
