#pragma once

#include <cstdint>

#include "boot/startup_task.h"

// Waits for the cloud services SDK, at most about one second from the task's first tick.
class SdkInit : public StartupTask {
 public:
  explicit SdkInit(GameStartupWorkflow& workflow);
  void Start() override {}
  void Tick() override;

  // The moment of the first tick, in ticks of 100 ns of the engine's real time.
  std::int64_t ts1 = 0;
  bool is_start = false;
};
