/*
 * Runs a queue of startup tasks whose front element is the current one. StartFlow turns the
 * weights into percentage shares and starts the front task; OnTaskFinish takes a task out and
 * starts the next within the same call, while Tick drives the one in front. A task's progress is
 * scaled by its share, added to the shares already finished and passed to the loading scene as a
 * fraction. Errors and forced updates open a dialog and leave the task in the queue, so the flow
 * waits there.
 */
#include "boot/game_startup_workflow.h"

#include <algorithm>

#include "boot/force_update_tip_window.h"
#include "boot/game_manager.h"
#include "boot/loading_scene_ctrl.h"
#include "boot/startup_task.h"
#include "boot/tip_window.h"
#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "boot"

GameStartupWorkflow::GameStartupWorkflow(GameManager& gm_) : gm(gm_) {}

// Defaulted here because the vectors need the complete StartupTask to delete their elements.
GameStartupWorkflow::~GameStartupWorkflow() = default;

void GameStartupWorkflow::AddTask(std::unique_ptr<StartupTask> task) {
  tasks.push_back(std::move(task));
}

void GameStartupWorkflow::StartFlow() {
  int sum = 0;
  for (const auto& task : tasks) sum += task->power;
  // Weights 1 and 3 sum to 4 and give shares of 25 and 75 percent. With a sum of 0 the division is
  // skipped and the shares keep the values they had.
  if (sum > 0) {
    for (const auto& task : tasks) {
      task->my_total_percent = static_cast<float>(task->power) / static_cast<float>(sum) * 100.0f;
    }
  }
  DoNextTask();
}

void GameStartupWorkflow::DoNextTask() {
  // Reached after the last task too. The end of the flow is not announced from here:
  // GameManager::OnResInitFinish calls OnAllTaskFinish.
  if (tasks.empty()) return;
  StartupTask& next = *tasks.front();
  ENGINE_LOG_INFO(gm.engine().log(), "启动流程,开始:{}", next.task_name);
  // A task may finish inside Start, which re-enters OnTaskFinish and this method. `next` has then
  // left the queue and lives on only in finished_.
  next.Start();
}

void GameStartupWorkflow::Tick() {
  // Tasks that finished earlier are freed here, where none of them is on the call stack.
  finished_.clear();
  // Only one task is ticked per call: if it finishes here, its successor is started at once but
  // gets its first tick in the next frame.
  if (!tasks.empty()) tasks.front()->Tick();
}

void GameStartupWorkflow::OnProgress(StartupTask& task, int p) {
  // With 25 percent finished and a share of 50, p = 40 shows 25 + 0.4 * 50 = 45. m_TotalPercent
  // itself changes only when a task ends.
  SetProgressPercent(m_TotalPercent + static_cast<float>(p) / 100.0f * task.my_total_percent, 0);
}

void GameStartupWorkflow::OnTaskFinish(StartupTask& task, bool isSkip) {
  auto it =
      std::find_if(tasks.begin(), tasks.end(), [&](const auto& t) { return t.get() == &task; });
  if (it == tasks.end()) {
    // A task reporting twice would count its share twice and start a task out of turn.
    ENGINE_LOG_WARNING(gm.engine().log(), "task '{}' reported its end again; ignored",
                       task.task_name);
    return;
  }
  ENGINE_LOG_INFO(gm.engine().log(), "{}{}", isSkip ? ">>>跳过:" : ">>>完成:", task.task_name);
  // The whole share is added whatever progress was last reported, so a skipped task moves the bar
  // as far as a completed one.
  m_TotalPercent += task.my_total_percent;
  SetProgressPercent(m_TotalPercent, 0);
  // The task may be finishing from inside its own Start or Tick: keep it alive until the next
  // tick instead of destroying it under its own feet.
  finished_.push_back(std::move(*it));
  // The move above left an empty pointer in this slot. It has to go before DoNextTask, which
  // dereferences the front element.
  tasks.erase(it);
  DoNextTask();
}

void GameStartupWorkflow::OnAllTaskFinish() {
  ENGINE_LOG_INFO(gm.engine().log(), "启动流程结束");
}

void GameStartupWorkflow::OnTaskError(StartupTask& task, const std::string& error,
                                      std::function<void()> callback) {
  // Without a dialog the callback is dropped and never runs, so a retry that depends on it does
  // not happen.
  if (TipWindow* tip = TipWindow::Instance(gm.engine())) {
    tip->ShowWindow(error, "OK", std::move(callback));
  } else {
    ENGINE_LOG_WARNING(gm.engine().log(), "no error dialog to show: {}", error);
  }
  ENGINE_LOG_ERROR(gm.engine().log(), ">>>出错:{} {}", task.task_name, error);
}

void GameStartupWorkflow::OnTaskForceUpdate(StartupTask& task, const std::string& msg,
                                            const std::string& btnName,
                                            std::function<void()> callback) {
  if (ForceUpdateTipWindow* force = ForceUpdateTipWindow::Instance(gm.engine())) {
    force->ShowWindow(msg, btnName, std::move(callback));
  } else {
    ENGINE_LOG_WARNING(gm.engine().log(), "no forced-update dialog to show: {}", msg);
  }
  ENGINE_LOG_ERROR(gm.engine().log(), ">>>强制更新:{} {}", task.task_name, msg);
}

void GameStartupWorkflow::SetProgressPercent(float val, float animTime) {
  // Started from another scene, the game reports no progress and also skips the warning below.
  if (!gm.StartFromLoadingScene) return;
  LoadingSceneCtrl* ctrl = LoadingSceneCtrl::Instance(gm.engine());
  if (ctrl == nullptr) {
    ENGINE_LOG_WARNING(gm.engine().log(), "no loading scene to show the progress {}", val);
    return;
  }
  // Percent up to here, while the controller takes 0 to 1.
  ctrl->SetProgressPercent(val / 100.0f, animTime);
}

void GameStartupWorkflow::SetDownloadingTip() {
  if (LoadingSceneCtrl* ctrl = LoadingSceneCtrl::Instance(gm.engine())) ctrl->SetDownloadingTip();
}

void GameStartupWorkflow::SetLoadingTip() {
  if (LoadingSceneCtrl* ctrl = LoadingSceneCtrl::Instance(gm.engine())) ctrl->SetLoadingTip();
}

void GameStartupWorkflow::SetDecompressTip() {
  if (LoadingSceneCtrl* ctrl = LoadingSceneCtrl::Instance(gm.engine())) ctrl->SetDecompressTip();
}

void GameStartupWorkflow::ReadTipsTxt() {
  if (LoadingSceneCtrl* ctrl = LoadingSceneCtrl::Instance(gm.engine())) ctrl->ReadTipsTxt();
}

engine::RoutineHandle GameStartupWorkflow::StartWithRoutine(engine::Routine routine) {
  return gm.StartWithRoutine(std::move(routine));
}
