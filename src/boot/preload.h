#pragma once

#include "boot/startup_task.h"

// Switches the tips to loading, starts the asset bundle manager's initialisation and reports
// itself skipped at once.
class Preload : public StartupTask {
 public:
  explicit Preload(GameStartupWorkflow& workflow);
  void Start() override;
  void Tick() override {}
};
