#include "platform/sdk/delayed_calls.h"

#include <algorithm>
#include <exception>
#include <utility>

#define ENGINE_LOG_DOMAIN "sdk"

namespace engine::stand_in {

namespace {

// Real time is summed from frame times: a call due at exactly this time is due.
constexpr double kTimeSlack = 1e-9;

}  // namespace

void DelayedCalls::After(const Time& time, double seconds, std::function<void()> call) {
  calls_.push_back({time.frameCount(), time.realtimeSinceStartup() + seconds, std::move(call)});
}

void DelayedCalls::RunDue(Engine& engine, const bool& alive, const char* what) {
  const std::int64_t frame = engine.time().frameCount();
  const double now = engine.time().realtimeSinceStartup();
  std::vector<Call> due;
  std::vector<Call> waiting;
  for (Call& c : calls_) {
    (c.frame < frame && now + kTimeSlack >= c.due ? due : waiting).push_back(std::move(c));
  }
  // Calls scheduled by the ones run below wait for a later frame.
  calls_ = std::move(waiting);
  std::stable_sort(due.begin(), due.end(),
                   [](const Call& a, const Call& b) { return a.due < b.due; });
  for (Call& c : due) {
    if (!alive) return;
    try {
      c.run();
    } catch (const std::exception& e) {
      ENGINE_LOG_EXCEPTION(engine.log(), "{} failed: {}", what, e.what());
    } catch (...) {
      ENGINE_LOG_EXCEPTION(engine.log(), "{} failed with an unknown exception", what);
    }
  }
}

}  // namespace engine::stand_in
