#pragma once

#include <atomic>

// The bridge to the cloud services SDK. The bridges are static by contract with the scripts, so
// their state is a process-wide flag shared by every engine in the process.
// Stand-in: the SDK comes with a later release; today initialising marks it ready at once.
class CloudServicesHelper {
 public:
  CloudServicesHelper() = delete;

  // Starts the SDK initialisation; IsCloudServicesInited tells when it is ready.
  static void CloudServicesInitAsync();
  static bool IsCloudServicesInited();
  // Shuts the SDK down; it is not initialised any more.
  static void Destroy();

 private:
  static inline std::atomic<bool> inited_{false};
};
