#pragma once

#include <functional>
#include <string>

namespace engine {

// What the platform says about the device's advertising identifier. An empty `error` means the
// request succeeded; `identifier` may still be empty when the user has limited tracking.
struct AdvertisingIdAnswer {
  std::string identifier;
  bool trackingEnabled = false;
  std::string error;
};

// The advertising identifier of the device, as a service of the engine
// (engine.FindService<AdvertisingIdService>()). Each platform has its own implementation.
//
// The callback of a request is always called on the main thread (the thread that steps the
// engine), at most once per request, never from inside RequestAdvertisingId itself. It may come
// much later, or never: callers must not block on it and must not capture anything that can die
// before it without a way to tell (a shared flag, an instance id, ...). Main thread only.
class AdvertisingIdService {
 public:
  using Callback = std::function<void(const AdvertisingIdAnswer&)>;

  virtual ~AdvertisingIdService() = default;
  virtual void RequestAdvertisingId(Callback callback) = 0;
};

}  // namespace engine
