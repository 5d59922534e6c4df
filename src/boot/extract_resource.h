#pragma once

#include "boot/startup_task.h"

// Copies the packaged resources into the data directory after an application update. Stand-in: the
// extraction comes with a later release; today the task reports itself skipped.
class ExtractResource : public StartupTask {
 public:
  explicit ExtractResource(GameStartupWorkflow& workflow);
  void Start() override;
  void Tick() override;
};
