#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/sdk/advertising_id_service.h"

namespace engine {

// The desktop stand-in for the advertising identifier: a desktop has none, so the answer is
// whatever the settings key "advertisingId" describes, every key optional:
//
//   "advertisingId": {
//     "identifier": "",          // default ""
//     "trackingEnabled": false,  // default false
//     "error": "...",            // default "advertising identifier not available on this
//                                //   platform" when "identifier" is empty, "" otherwise
//     "delaySeconds": 0.0,       // default 0: real-time seconds between request and answer
//     "never": false             // default false: true means requests are never answered
//   }
//
// An answer is delivered in the Completions phase of the first frame that starts after the
// request and has at least `delaySeconds` of real time (time().realtimeSinceStartup()) since
// it, so a delay of 0 answers on the next frame. Answers due in the same frame go out in the
// order of the requests. A callback that throws is logged and the other answers still go out.
//
// Destroying the service drops the answers not delivered yet: their callbacks are never
// called. The destructor does not touch the engine (a service may be destroyed while the
// engine itself is being torn down); the frame hook notices the service is gone and removes
// itself on the next frame. The service must not outlive its engine. Main thread only.
class DesktopAdvertisingId : public AdvertisingIdService {
 public:
  // Throws SettingsError when "advertisingId" is not an object, when one of its keys has the
  // wrong type, or when "delaySeconds" is negative.
  DesktopAdvertisingId(Engine& engine, const Settings& settings);
  ~DesktopAdvertisingId() override;
  DesktopAdvertisingId(const DesktopAdvertisingId&) = delete;
  DesktopAdvertisingId& operator=(const DesktopAdvertisingId&) = delete;

  void RequestAdvertisingId(Callback callback) override;

  // The answer every request gets, as read from the settings.
  const AdvertisingIdAnswer& answer() const { return state_->answer; }
  double delaySeconds() const { return state_->delaySeconds; }
  bool never() const { return state_->never; }
  // Requests waiting for their answer.
  std::size_t pendingRequests() const;

  // Sets a DesktopAdvertisingId made from `settings` as the engine's AdvertisingIdService.
  static void Install(Engine& engine, const Settings& settings);

 private:
  struct Request {
    std::int64_t frame;  // frame count when the request was made
    double realtime;     // real time when the request was made
    Callback callback;
  };
  // Shared with the frame hook, so that the hook stays safe after the service is gone.
  struct State {
    bool alive = true;
    Engine::HookId hook = 0;
    AdvertisingIdAnswer answer;
    double delaySeconds = 0.0;
    bool never = false;
    std::vector<Request> requests;
  };

  // The Completions hook: hands out the answers that are due.
  static void Deliver(Engine& engine, const std::shared_ptr<State>& state);

  Engine& engine_;
  std::shared_ptr<State> state_;
};

}  // namespace engine
