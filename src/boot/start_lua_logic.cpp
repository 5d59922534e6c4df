/*
 * Reports the task done and leaves the closing call to a routine on the game manager, so the delay
 * does not block a frame.
 */
#include "boot/start_lua_logic.h"

#include "boot/game_manager.h"
#include "boot/game_startup_workflow.h"

namespace {

engine::Routine FinishStartupLater(GameManager& gm) {
  co_await engine::WaitForSeconds{0.5};
  gm.OnResInitFinish();
}

}  // namespace

StartLuaLogic::StartLuaLogic(GameStartupWorkflow& workflow)
    : StartupTask(workflow, "启动游戏", 1) {}

void StartLuaLogic::Start() {
  // Taken before the report, so nothing below goes through workflow again.
  GameManager& gm = workflow.gm;
  workflow.OnTaskFinish(*this, false);
  gm.StartWithRoutine(FinishStartupLater(gm));
}
