/*
 * Starts the install attribution SDK and passes its callbacks and the uninstall token along. Init
 * must find the SDK service, otherwise it ends early and State::initialized stays false. The
 * conversion and app-open callbacks write their text to the SDK's own log, not the engine's.
 * RegUninstallListener merely sets a flag in State, which the messaging token handler of
 * CloudServicesHelper checks before it calls OnTokenReceived here.
 */
#include "services/attribution_helper.h"

#include <nlohmann/json.hpp>

#include "common/app_const.h"
#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/sdk/side_services.h"

#define ENGINE_LOG_DOMAIN "services"

namespace {

void LogToSdk(engine::Engine& engine, const std::string& text) {
  if (auto* sdk = engine.FindService<engine::AttributionSdk>()) sdk->Log(text);
}

// The attribution data is a JSON object; it is parsed into a map that nothing uses further, so
// a malformed text only costs the map.
std::map<std::string, std::string> ParseData(const std::string& data) {
  std::map<std::string, std::string> out;
  // With exceptions turned off, malformed text yields a discarded value, which is not an object,
  // so the map comes back empty.
  const nlohmann::json doc = nlohmann::json::parse(data, nullptr, false);
  if (!doc.is_object()) return out;
  for (const auto& [key, value] : doc.items()) {
    // Strings are stored without their quotes, other values as JSON text: {"a":"x","b":1} gives x
    // and 1.
    out[key] = value.is_string() ? value.get<std::string>() : value.dump();
  }
  return out;
}

}  // namespace

AttributionHelper::State& AttributionHelper::state(engine::Engine& engine) {
  return engine.Service<State>();
}

void AttributionHelper::Init(engine::Engine& engine) {
  ENGINE_LOG_INFO(engine.log(), "attribution SDK starts");
  auto* sdk = engine.FindService<engine::AttributionSdk>();
  if (sdk == nullptr) {
    ENGINE_LOG_INFO(engine.log(), "no attribution SDK");
    return;
  }
  std::string key;
  std::string appId;
  // Without a settings service both values stay empty and the SDK is started with them all the
  // same.
  if (const auto* settings = engine.FindService<engine::Settings>()) {
    key = settings->GetString("attribution.developerKey");
    appId = settings->GetString("attribution.appId");
  }
  sdk->SetDebugLog(true);
  sdk->Init(key, appId);
  ENGINE_LOG_INFO(engine.log(), "attribution SDK initialised");
  sdk->Start();
  ENGINE_LOG_INFO(engine.log(), "attribution SDK started");
  // Kept in AppConst rather than in State, so this value is not separate for each engine.
  AppConst::attributionId = sdk->GetAttributionId();
  // The id names this install: it is kept, not logged.
  ENGINE_LOG_INFO(engine.log(), "attribution id received");
  // Set last, so it is true only after the SDK has been started and the id stored.
  state(engine).initialized = true;
}

void AttributionHelper::RegUninstallListener(engine::Engine& engine) {
  state(engine).uninstallListener = true;
}

void AttributionHelper::OnTokenReceived(engine::Engine& engine, const std::string&,
                                        const std::string& token) {
  // Without an SDK the token is dropped; it is not kept for a later call.
  if (auto* sdk = engine.FindService<engine::AttributionSdk>()) sdk->UpdateUninstallToken(token);
}

void AttributionHelper::onConversionDataSuccess(engine::Engine& engine, const std::string& data) {
  LogToSdk(engine, "onConversionDataSuccess " + data);
  (void)ParseData(data);
}

void AttributionHelper::onAppOpenAttribution(engine::Engine& engine, const std::string& data) {
  LogToSdk(engine, "onAppOpenAttribution " + data);
  (void)ParseData(data);
}

void AttributionHelper::onConversionDataFail(engine::Engine& engine, const std::string& error) {
  LogToSdk(engine, "onConversionDataFail " + error);
}

void AttributionHelper::onAppOpenAttributionFailure(engine::Engine& engine,
                                                    const std::string& error) {
  LogToSdk(engine, "onAppOpenAttributionFailure " + error);
}
