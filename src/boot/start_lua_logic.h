#pragma once

#include "boot/startup_task.h"

// The last task: finishes at once, then half a second later ends the startup through
// GameManager::OnResInitFinish.
class StartLuaLogic : public StartupTask {
 public:
  explicit StartLuaLogic(GameStartupWorkflow& workflow);
  void Start() override;
  void Tick() override {}
};
