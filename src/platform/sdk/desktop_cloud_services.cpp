#include "platform/sdk/desktop_cloud_services.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <set>
#include <utility>

#include "platform/net/http_client.h"
#include "platform/sdk/sdk_files.h"
#include "platform/sdk/stand_in_settings.h"

#define ENGINE_LOG_DOMAIN "sdk"

namespace engine {

namespace {

constexpr double kTimeSlack = 1e-9;

const std::vector<std::pair<DependencyStatus, const char*>>& StatusNames() {
  static const std::vector<std::pair<DependencyStatus, const char*>> names = {
      {DependencyStatus::Available, "Available"},
      {DependencyStatus::Disabled, "Disabled"},
      {DependencyStatus::Invalid, "Invalid"},
      {DependencyStatus::Missing, "Missing"},
      {DependencyStatus::PermissionDenied, "PermissionDenied"},
      {DependencyStatus::UpdateRequired, "UpdateRequired"},
      {DependencyStatus::Other, "Other"},
  };
  return names;
}

std::string Text(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::int64_t UnixMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

const char* ToString(DependencyStatus status) {
  for (const auto& [s, name] : StatusNames()) {
    if (s == status) return name;
  }
  return "Other";
}

DesktopCloudServices::DesktopCloudServices(Engine& engine, const Settings& settings,
                                           std::string serverBaseUrl)
    : engine_(engine), serverBaseUrl_(std::move(serverBaseUrl)), state_(std::make_shared<State>()) {
  for (const char* group : {"services.analytics", "services.cloud"}) {
    const nlohmann::json* node = settings.Find(group);
    if (node != nullptr && !node->is_null() && !node->is_object()) {
      throw SettingsError(settings.SourceOf(group) + ": key '" + group + "' must be an object");
    }
  }
  State& s = *state_;
  const std::int64_t batch = settings.GetInt("services.analytics.batchSize", 20);
  if (batch < 1 || batch > 1000) {
    throw SettingsError(settings.SourceOf("services.analytics.batchSize") +
                        ": key 'services.analytics.batchSize' must be a whole number from 1 to "
                        "1000");
  }
  s.batchSize = static_cast<std::size_t>(batch);
  s.flushSeconds = stand_in::ReadSeconds(settings, "services.analytics.flushSeconds", 5.0, false);
  s.retrySeconds = stand_in::ReadSeconds(settings, "services.analytics.retrySeconds", 10.0, true);
  s.dependencies = settings.GetString("services.cloud.dependencies", "Available");
  bool known = false;
  for (const auto& [status, name] : StatusNames()) known = known || s.dependencies == name;
  if (!known) {
    throw SettingsError(settings.SourceOf("services.cloud.dependencies") +
                        ": key 'services.cloud.dependencies' must be Available, Disabled, "
                        "Invalid, Missing, PermissionDenied, UpdateRequired or Other");
  }
  s.tokenFails = settings.GetBool("services.cloud.tokenFails", false);
  s.permission = settings.GetBool("services.cloud.permission", true);
  s.tokenRefreshSeconds =
      stand_in::ReadSeconds(settings, "services.cloud.tokenRefreshSeconds", 0.0, false);
  if (const nlohmann::json* push = settings.Find("services.cloud.pushMessages");
      push != nullptr && !push->is_null()) {
    if (!push->is_array()) {
      throw SettingsError(settings.SourceOf("services.cloud.pushMessages") +
                          ": key 'services.cloud.pushMessages' must be a list of objects");
    }
    for (const nlohmann::json& m : *push) {
      if (!m.is_object() || (m.contains("afterSeconds") && !m["afterSeconds"].is_number()) ||
          (m.contains("data") && !m["data"].is_object())) {
        throw SettingsError(settings.SourceOf("services.cloud.pushMessages") +
                            ": key 'services.cloud.pushMessages' must be a list of objects with "
                            "a number afterSeconds and an object data");
      }
    }
    s.pushMessages = *push;
  }

  const std::filesystem::path folder =
      std::filesystem::path(engine_.application().persistentDataPath()) / "analytics";
  s.file = folder / "queue.json";
  // One id per install: the events' ids are unique across runs and installs.
  const std::filesystem::path idFile = folder / "install-id";
  if (auto id = sdk_files::ReadAll(idFile); id && id->size() == 16) {
    s.installId = *id;
  } else {
    s.installId = sdk_files::RandomHex(16);
    if (auto problem = sdk_files::WriteReplacing(idFile, s.installId)) {
      ENGINE_LOG_WARNING(engine_.log(), "analytics: {}", *problem);
    }
  }
  s.runId = sdk_files::RandomHex(8);
  s.token = settings.GetString("services.cloud.token");
  if (s.token.empty()) s.token = "desktop:" + s.installId;
  Load();
  s.hook = engine_.AddHook(FramePhase::Completions,
                           [&engine, state = state_, this] { Frame(engine, state, this); });
}

DesktopCloudServices::~DesktopCloudServices() {
  state_->alive = false;
  state_->timed.Clear();
  state_->tokenReceived = nullptr;
  state_->messageReceived = nullptr;
}

void DesktopCloudServices::Install(Engine& engine, const Settings& settings,
                                   std::string serverBaseUrl) {
  engine.SetService<CloudServices>(
      std::make_shared<DesktopCloudServices>(engine, settings, std::move(serverBaseUrl)));
}

void DesktopCloudServices::After(double seconds, std::function<void()> fire) {
  state_->timed.After(engine_.time(), seconds, std::move(fire));
}

void DesktopCloudServices::Frame(Engine& engine, const std::shared_ptr<State>& state,
                                 DesktopCloudServices* self) {
  if (!state->alive) {
    engine.RemoveHook(state->hook);
    return;
  }
  state->timed.RunDue(engine, state->alive, "cloud services handler");
  const double now = engine.time().realtimeSinceStartup();
  if (!state->alive || state->inFlight || state->queue.empty()) return;
  if (state->queue.size() >= state->batchSize ||
      (state->nextSendAt >= 0.0 && now + kTimeSlack >= state->nextSendAt)) {
    self->SendBatch();
  }
}

void DesktopCloudServices::Load() {
  const std::optional<std::string> text = sdk_files::ReadAll(state_->file);
  if (!text) return;
  const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_array()) {
    ENGINE_LOG_ERROR(engine_.log(), "analytics: the queue {} is damaged; it is started afresh",
                     state_->file.string());
    return;
  }
  for (const nlohmann::json& event : doc) {
    if (event.is_object() && event.value("id", nlohmann::json()).is_string()) {
      state_->queue.push_back(event);
    }
  }
  if (!state_->queue.empty()) {
    ENGINE_LOG_INFO(engine_.log(), "analytics: {} events of an earlier run wait to be sent",
                    state_->queue.size());
    state_->nextSendAt = engine_.time().realtimeSinceStartup();
  }
}

void DesktopCloudServices::Save() {
  const nlohmann::json doc(state_->queue);
  if (auto problem = sdk_files::WriteReplacing(state_->file, doc.dump())) {
    ENGINE_LOG_ERROR(engine_.log(), "analytics: the queue is not kept on disk: {}", *problem);
  }
}

void DesktopCloudServices::Enqueue(nlohmann::json event) {
  State& s = *state_;
  event["id"] = s.installId + "-" + s.runId + "-" + std::to_string(s.nextSerial++);
  event["time"] = UnixMillis();
  s.queue.push_back(std::move(event));
  Save();
  if (s.nextSendAt < 0.0) s.nextSendAt = engine_.time().realtimeSinceStartup() + s.flushSeconds;
}

void DesktopCloudServices::LogEvent(const std::string& name,
                                    const std::vector<AnalyticsParameter>& parameters) {
  nlohmann::json params = nlohmann::json::object();
  for (const AnalyticsParameter& p : parameters) params[p.name] = p.value;
  Enqueue({{"kind", "event"}, {"name", name}, {"params", std::move(params)}});
}

void DesktopCloudServices::SetUserProperty(const std::string& name, const std::string& value) {
  Enqueue({{"kind", "userProperty"}, {"name", name}, {"value", value}});
}

void DesktopCloudServices::SendBatch() {
  State& s = *state_;
  const std::size_t n = std::min(s.batchSize, s.queue.size());
  nlohmann::json batch = nlohmann::json::array();
  std::set<std::string> ids;
  for (std::size_t i = 0; i < n; ++i) {
    batch.push_back(s.queue[i]);
    ids.insert(s.queue[i]["id"].get<std::string>());
  }
  s.inFlight = true;
  auto request = HttpRequest::Make(
      serverBaseUrl_ + "Analytics/collect", HttpMethod::Post,
      [this, weak = std::weak_ptr<State>(state_), ids](HttpRequest& r, HttpResponse* response) {
        auto st = weak.lock();
        if (!st || !st->alive) return;
        st->inFlight = false;
        const double now = engine_.time().realtimeSinceStartup();
        if (r.State() == HttpRequestState::Finished && response != nullptr &&
            response->IsSuccess()) {
          auto& q = st->queue;
          q.erase(std::remove_if(q.begin(), q.end(),
                                 [&](const nlohmann::json& e) {
                                   return ids.count(e["id"].get<std::string>()) != 0;
                                 }),
                  q.end());
          Save();
          st->nextSendAt = q.empty() ? -1.0 : now;
          return;
        }
        ENGINE_LOG_WARNING(
            engine_.log(),
            "analytics: the game server did not take {} events ({}); trying "
            "again in {} s",
            ids.size(),
            response != nullptr ? "status " + std::to_string(response->StatusCode) : r.Exception(),
            st->retrySeconds);
        st->nextSendAt = now + st->retrySeconds;
      });
  request->AddField("events", batch.dump());
  engine_.Service<HttpClient>().Send(std::move(request));
}

void DesktopCloudServices::CheckAndFixDependencies(std::function<void(DependencyStatus)> done) {
  DependencyStatus status = DependencyStatus::Other;
  for (const auto& [s, name] : StatusNames()) {
    if (state_->dependencies == name) status = s;
  }
  After(0.0, [done = std::move(done), status] {
    if (done) done(status);
  });
}

void DesktopCloudServices::GetInstanceIdToken(std::function<void(bool, const std::string&)> done) {
  After(0.0, [this, done = std::move(done)] {
    if (done) done(!state_->tokenFails, state_->tokenFails ? std::string() : state_->token);
  });
}

void DesktopCloudServices::FetchRemoteConfig(std::function<void(bool)> done) {
  auto request = HttpRequest::Make(
      serverBaseUrl_ + "Config/remote", HttpMethod::Get,
      [this, weak = std::weak_ptr<State>(state_), done = std::move(done)](HttpRequest& r,
                                                                          HttpResponse* response) {
        auto st = weak.lock();
        if (!st || !st->alive) return;
        bool ok = false;
        if (r.State() == HttpRequestState::Finished && response != nullptr &&
            response->IsSuccess()) {
          const nlohmann::json doc = nlohmann::json::parse(response->DataAsText(), nullptr, false);
          if (doc.is_object()) {
            st->remoteConfig = doc;
            ok = true;
          }
        }
        if (!ok) ENGINE_LOG_WARNING(engine_.log(), "remote configuration not fetched");
        if (done) done(ok);
      });
  engine_.Service<HttpClient>().Send(std::move(request));
}

std::string DesktopCloudServices::GetRemoteConfigValue(const std::string& key) const {
  const auto it = state_->remoteConfig.find(key);
  return it == state_->remoteConfig.end() ? std::string() : Text(*it);
}

void DesktopCloudServices::RequestMessagingPermission(std::function<void(bool)> done) {
  After(0.0, [this, done = std::move(done)] {
    if (done) done(state_->permission);
  });
}

void DesktopCloudServices::SetMessagingHandlers(
    std::function<void(const std::string&)> tokenReceived,
    std::function<void(const PushMessage&)> messageReceived) {
  State& s = *state_;
  s.tokenReceived = std::move(tokenReceived);
  s.messageReceived = std::move(messageReceived);
  const std::uint64_t generation = ++s.handlersGeneration;
  // A newly registered token handler hears the current token, as the SDK does.
  After(0.0, [this, generation] {
    if (state_->handlersGeneration == generation && state_->tokenReceived) {
      state_->tokenReceived(state_->token);
    }
  });
  for (const nlohmann::json& m : s.pushMessages) {
    PushMessage message;
    message.from = m.value("from", "");
    message.messageId = m.value("messageId", "");
    message.hasNotification = m.contains("title") || m.contains("body");
    message.badge = m.value("badge", "");
    message.title = m.value("title", "");
    message.body = m.value("body", "");
    if (m.contains("data")) {
      for (const auto& [k, v] : m["data"].items()) message.data[k] = Text(v);
    }
    After(m.value("afterSeconds", 0.0), [this, generation, message] {
      if (state_->handlersGeneration == generation && state_->messageReceived) {
        state_->messageReceived(message);
      }
    });
  }
  if (s.tokenRefreshSeconds > 0.0) ScheduleTokenRefresh(generation);
}

void DesktopCloudServices::ScheduleTokenRefresh(std::uint64_t generation) {
  After(state_->tokenRefreshSeconds, [this, generation] {
    if (state_->handlersGeneration != generation || !state_->tokenReceived) return;
    state_->token = "desktop:" + sdk_files::RandomHex(16);
    state_->tokenReceived(state_->token);
    ScheduleTokenRefresh(generation);
  });
}

void DesktopCloudServices::ClearMessagingHandlers() {
  ++state_->handlersGeneration;
  state_->tokenReceived = nullptr;
  state_->messageReceived = nullptr;
}

}  // namespace engine
