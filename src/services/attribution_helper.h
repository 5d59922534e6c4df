#pragma once

#include <atomic>

// The bridge to the install attribution SDK. The bridges are static by contract with the
// scripts, so their state is a process-wide flag shared by every engine in the process.
// Stand-in: attribution comes with a later release; today Init only records that it ran.
class AttributionHelper {
 public:
  AttributionHelper() = delete;

  static void Init();
  static bool initialized();
  // The application-open and first-open events: the bridge sends neither (they do nothing).
  static void TrackEvent_open() {}
  static void TrackEvent_firstopen() {}

 private:
  static inline std::atomic<bool> initialized_{false};
};
