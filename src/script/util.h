#pragma once

// Helpers the scripts and the startup share.
// Stand-in: the other helpers come with a later release; today it has CheckEnvironment only.
class Util {
 public:
  Util() = delete;

  // Whether the device can run the game; the startup stops when it cannot.
  static bool CheckEnvironment();
};
