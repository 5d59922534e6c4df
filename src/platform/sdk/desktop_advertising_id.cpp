#include "platform/sdk/desktop_advertising_id.h"

#include <cmath>
#include <exception>
#include <utility>

#define ENGINE_LOG_DOMAIN "sdk"

namespace engine {

namespace {

constexpr const char* kKey = "advertisingId";
constexpr const char* kNotAvailable = "advertising identifier not available on this platform";
// Real time is a sum of frame deltas: allow for the rounding of that sum.
constexpr double kTimeSlack = 1e-9;

}  // namespace

DesktopAdvertisingId::DesktopAdvertisingId(Engine& engine, const Settings& settings)
    : engine_(engine), state_(std::make_shared<State>()) {
  if (const nlohmann::json* section = settings.Find(kKey);
      section != nullptr && !section->is_null() && !section->is_object()) {
    throw SettingsError(settings.SourceOf(kKey) + ": key '" + kKey + "' must be an object");
  }
  const std::string prefix = std::string(kKey) + ".";
  State& s = *state_;
  s.answer.identifier = settings.GetString(prefix + "identifier");
  s.answer.trackingEnabled = settings.GetBool(prefix + "trackingEnabled");
  s.answer.error =
      settings.GetString(prefix + "error", s.answer.identifier.empty() ? kNotAvailable : "");
  s.delaySeconds = settings.GetDouble(prefix + "delaySeconds");
  if (!std::isfinite(s.delaySeconds) || s.delaySeconds < 0.0) {
    throw SettingsError(settings.SourceOf(prefix + "delaySeconds") + ": key '" + prefix +
                        "delaySeconds' must be a non-negative number");
  }
  s.never = settings.GetBool(prefix + "never");

  s.hook = engine_.AddHook(FramePhase::Completions,
                           [&engine, state = state_] { Deliver(engine, state); });
}

DesktopAdvertisingId::~DesktopAdvertisingId() {
  // The hook keeps the state; it sees the service is gone and removes itself.
  state_->alive = false;
  // Frees the waiting callbacks and whatever they captured now, without waiting for the hook's
  // next run.
  state_->requests.clear();
}

void DesktopAdvertisingId::RequestAdvertisingId(Callback callback) {
  if (!callback) {
    ENGINE_LOG_ERROR(engine_.log(), "advertising identifier requested without a callback");
    return;
  }
  if (state_->never) return;  // asked for: such requests are never answered
  state_->requests.push_back(
      {engine_.time().frameCount(), engine_.time().realtimeSinceStartup(), std::move(callback)});
}

std::size_t DesktopAdvertisingId::pendingRequests() const {
  return state_->requests.size();
}

void DesktopAdvertisingId::Deliver(Engine& engine, const std::shared_ptr<State>& state) {
  if (!state->alive) {
    engine.RemoveHook(state->hook);
    return;
  }
  const std::int64_t frame = engine.time().frameCount();
  const double now = engine.time().realtimeSinceStartup();
  std::vector<Request> due;
  std::vector<Request> waiting;
  for (Request& r : state->requests) {
    // A request made in frame 10 with no delay is held back for the rest of frame 10 and goes out
    // in frame 11. The slack lets a 0.5 second delay pass when the summed time reads 0.4999999999.
    const bool ready = r.frame < frame && now - r.realtime + kTimeSlack >= state->delaySeconds;
    (ready ? due : waiting).push_back(std::move(r));
  }
  // The queue is replaced before any callback runs, so a request made inside a callback joins the
  // new queue and does not disturb the loop over due.
  state->requests = std::move(waiting);
  // Callbacks may request again (answered from the next frame on) or drop the service.
  const AdvertisingIdAnswer answer = state->answer;
  for (Request& r : due) {
    // An earlier callback may have destroyed the service, in which case the remaining due answers
    // are dropped.
    if (!state->alive) return;
    try {
      // The try block sits inside the loop so that one throwing callback does not cost the later
      // ones their answer.
      r.callback(answer);
    } catch (const std::exception& e) {
      ENGINE_LOG_EXCEPTION(engine.log(), "advertising identifier callback failed: {}", e.what());
    } catch (...) {
      ENGINE_LOG_EXCEPTION(engine.log(),
                           "advertising identifier callback failed with an unknown exception");
    }
  }
}

void DesktopAdvertisingId::Install(Engine& engine, const Settings& settings) {
  engine.SetService<AdvertisingIdService>(std::make_shared<DesktopAdvertisingId>(engine, settings));
}

}  // namespace engine
