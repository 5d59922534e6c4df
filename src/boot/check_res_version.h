#pragma once

#include "boot/startup_task.h"

// Asks the game server for the current versions. Stand-in: the version check comes with a later
// release; today the task reports itself skipped.
class CheckResVersion : public StartupTask {
 public:
  explicit CheckResVersion(GameStartupWorkflow& workflow);
  void Start() override;
  void Tick() override;
};
