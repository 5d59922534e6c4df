/*
 * Does its work inside Start and reports last, so the initialisation call precedes whatever the
 * workflow does on the report.
 */
#include "boot/preload.h"

#include "boot/game_manager.h"
#include "boot/game_startup_workflow.h"

Preload::Preload(GameStartupWorkflow& workflow) : StartupTask(workflow, "预加载", 1) {}

void Preload::Start() {
  workflow.SetLoadingTip();
  workflow.gm.InitResManager();
  TaskSkip();
}
