#pragma once

#include <atomic>

// The bridge to the social login SDK, one per process. The bridges are static by contract with
// the scripts, so this one is a process-wide object shared by every engine in the process.
// Stand-in: social login comes with a later release; today Init only records that it ran.
class SocialUtil {
 public:
  static SocialUtil& Instance();

  void Init();
  bool initialized() const { return initialized_.load(); }

 private:
  SocialUtil() = default;

  std::atomic<bool> initialized_{false};
};
