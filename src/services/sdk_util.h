#pragma once

#include <atomic>

// The bridge to the help desk SDK. The bridges are static by contract with the scripts, so
// their state is a process-wide flag shared by every engine in the process.
// Stand-in: the help desk comes with a later release; today it records the start, FAQs do nothing.
class SdkUtil {
 public:
  SdkUtil() = delete;

  static void InitHelpDesk();
  static bool helpDeskStarted();
  // Opens the frequently asked questions of the help desk.
  static void ShowFAQs();

 private:
  static inline std::atomic<bool> helpDeskStarted_{false};
};
