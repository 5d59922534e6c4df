/*
 * Brings up the cloud SDK once per engine, then carries analytics events, remote configuration and
 * push messages between it and the game. Initialisation is a chain of callbacks: the dependency
 * check comes first, and its success starts three independent requests. The end of the
 * remote-config fetch raises the flag that ReadRemoteConfig waits for, while a granted messaging
 * permission installs the token and message handlers that Destroy later removes. The callbacks
 * hold the engine by reference, so it must outlive them, and they look up state and SDK afresh
 * when they run.
 */
#include "services/cloud_services_helper.h"

#include <exception>
#include <vector>

#include "common/app_const.h"
#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/sdk/cloud_services.h"
#include "services/attribution_helper.h"

#define ENGINE_LOG_DOMAIN "services"

namespace {

using engine::Engine;

engine::CloudServices* Sdk(Engine& engine) {
  return engine.FindService<engine::CloudServices>();
}

// Checked by TrackEvent and SetUserProperty before they touch the SDK. Off mobile, a missing
// settings service counts as false.
bool SendsEvents(Engine& engine) {
  if (engine.application().isMobilePlatform()) return true;
  const auto* settings = engine.FindService<engine::Settings>();
  return settings != nullptr && settings->GetBool("services.analytics.desktopEvents", false);
}

}  // namespace

CloudServicesHelper::State& CloudServicesHelper::state(Engine& engine) {
  return engine.Service<State>();
}

bool CloudServicesHelper::IsCloudServicesInited(Engine& engine) {
  return state(engine).is_cloud_services_inited;
}

void CloudServicesHelper::CloudServicesInitAsync(Engine& engine) {
  State& s = state(engine);
  // The flag is never cleared here, so a second call does nothing, even after a failed start.
  if (s.started) return;
  s.started = true;
  ENGINE_LOG_INFO(engine.log(), "cloud services initialisation starts");
  engine::CloudServices* sdk = Sdk(engine);
  if (sdk == nullptr) {
    ENGINE_LOG_ERROR(engine.log(), "cloud services initialisation failed: no cloud services SDK");
    // Finished does not mean usable: the flag is raised on failure too, so that code waiting for
    // it can go on.
    s.is_cloud_services_inited = true;
    return;
  }
  sdk->CheckAndFixDependencies([&engine](engine::DependencyStatus status) {
    State& st = state(engine);
    engine::CloudServices* cloud = Sdk(engine);
    // The SDK is looked up again because the callback may run later, when the service could be
    // gone. Either failure ends the sequence before any of the three requests is made.
    if (status != engine::DependencyStatus::Available || cloud == nullptr) {
      ENGINE_LOG_ERROR(engine.log(), "cloud services initialisation failed: {}",
                       engine::ToString(status));
      st.is_cloud_services_inited = true;
      return;
    }
    ENGINE_LOG_INFO(engine.log(), "cloud services initialisation complete");
    // The outcome has no effect on the sequence, and the token itself is neither stored nor
    // logged.
    cloud->GetInstanceIdToken([&engine](bool ok, const std::string&) {
      if (ok) ENGINE_LOG_INFO(engine.log(), "instance id token received");
    });
    // The result is ignored on purpose of the flag: a failed fetch also ends the sequence. From
    // this point on, tokens are passed to the attribution SDK as well.
    cloud->FetchRemoteConfig([&engine](bool) {
      state(engine).is_cloud_services_inited = true;
      AttributionHelper::RegUninstallListener(engine);
    });
    cloud->RequestMessagingPermission([&engine](bool ok) {
      engine::CloudServices* c = Sdk(engine);
      // Without permission no handlers are set and add_listener_for_messaging stays false, which
      // makes Destroy a no-op.
      if (!ok || c == nullptr) return;
      c->SetMessagingHandlers(
          [&engine](const std::string& token) {
            OnTokenReceived(engine, token);
            // The attribution SDK hears the token once its listener is registered.
            if (AttributionHelper::state(engine).uninstallListener) {
              AttributionHelper::OnTokenReceived(engine, "", token);
            }
          },
          [&engine](const engine::PushMessage& message) { OnMessageReceived(engine, message); });
      // Records that handlers are installed, so that Destroy knows there is something to clear.
      state(engine).add_listener_for_messaging = true;
    });
  });
}

// Undoes the messaging part alone: started and is_cloud_services_inited keep their values. A
// second call returns at once because the listener flag has been reset.
void CloudServicesHelper::Destroy(Engine& engine) {
  State& s = state(engine);
  if (!s.add_listener_for_messaging) return;
  if (engine::CloudServices* sdk = Sdk(engine)) sdk->ClearMessagingHandlers();
  s.add_listener_for_messaging = false;
}

void CloudServicesHelper::OnTokenReceived(Engine& engine, const std::string& token) {
  State& s = state(engine);
  // The token is held twice, per engine in State and in AppConst; a newer token replaces both.
  s.localDeviceToken = token;
  AppConst::messagingToken = token;
  ENGINE_LOG_INFO(engine.log(), "Received Registration Token");
}

void CloudServicesHelper::OnMessageReceived(Engine& engine, const engine::PushMessage& message) {
  ENGINE_LOG_INFO(engine.log(), "Received a new message");
  // A standard exception raised while the message is logged ends here, so it does not travel back
  // into the SDK that invoked the handler.
  try {
    ENGINE_LOG_INFO(engine.log(), "Received a new message from: {}", message.from);
    if (!message.messageId.empty())
      ENGINE_LOG_INFO(engine.log(), "Message ID: {}", message.messageId);
    if (message.hasNotification) {
      ENGINE_LOG_INFO(engine.log(), "Message Badge: {}", message.badge);
      ENGINE_LOG_INFO(engine.log(), "Message Title: {}", message.title);
      ENGINE_LOG_INFO(engine.log(), "Message Body: {}", message.body);
    }
    for (const auto& [key, value] : message.data) {
      ENGINE_LOG_INFO(engine.log(), "Message {} :{}", key, value);
    }
  } catch (const std::exception& e) {
    ENGINE_LOG_ERROR(engine.log(), "{}", e.what());
  }
}

void CloudServicesHelper::TrackEvent(
    Engine& engine, const std::string& name,
    const std::optional<std::map<std::string, std::string>>& parameters) {
  if (!SendsEvents(engine)) return;
  engine::CloudServices* sdk = Sdk(engine);
  if (sdk == nullptr) return;
  // No parameters and an empty map both give an empty list; the event is still sent. Entries
  // follow the key order of the map.
  std::vector<engine::AnalyticsParameter> list;
  if (parameters) {
    for (const auto& [key, value] : *parameters) list.push_back({key, value});
  }
  sdk->LogEvent(name, list);
}

void CloudServicesHelper::SetUserProperty(Engine& engine, const std::string& property,
                                          const std::string& value) {
  // Desktop runs send no analytics, user properties included (unless QA asks for them).
  if (!SendsEvents(engine)) return;
  if (engine::CloudServices* sdk = Sdk(engine)) sdk->SetUserProperty(property, value);
}

void CloudServicesHelper::TrackEvent_reward_video(Engine& engine) {
  TrackEvent(engine, "reward_video", std::nullopt);
}

void CloudServicesHelper::TrackEvent_interstitial_video(Engine& engine) {
  TrackEvent(engine, "interstitial_video", std::nullopt);
}

void CloudServicesHelper::Revenue(Engine& engine, const std::string& id, const std::string& count,
                                  const std::string& money, const std::string& currency) {
  // The product id serves as the event name, and the amounts go out as the strings received,
  // without conversion.
  TrackEvent(engine, id,
             std::map<std::string, std::string>{
                 {"count", count}, {"money", money}, {"currency", currency}});
}

std::string CloudServicesHelper::ReadRemoteConfig(Engine& engine, const std::string& key) {
  // An empty result has several causes: the sequence is still running, there is no SDK, or the SDK
  // itself returned an empty value.
  if (!IsCloudServicesInited(engine)) return "";
  engine::CloudServices* sdk = Sdk(engine);
  return sdk != nullptr ? sdk->GetRemoteConfigValue(key) : "";
}
