#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/routine.h"

class GameManager;
class StartupTask;

// Runs the startup tasks strictly one after another and turns their progress into one weighted
// percentage for the loading scene. Owned by the GameManager, ticked by it every frame.
class GameStartupWorkflow {
 public:
  explicit GameStartupWorkflow(GameManager& gm);
  ~GameStartupWorkflow();
  GameStartupWorkflow(const GameStartupWorkflow&) = delete;
  GameStartupWorkflow& operator=(const GameStartupWorkflow&) = delete;

  GameManager& gm;
  // The tasks not yet finished; the first is the current one.
  std::vector<std::unique_ptr<StartupTask>> tasks;
  // Set by the version check: a resource package must be downloaded, from where, with what MD5.
  bool need_update_res = false;
  std::string update_res_url;
  std::string md5;
  // The shares of the tasks finished or skipped so far, in percent.
  float m_TotalPercent = 0.0f;

  void AddTask(std::unique_ptr<StartupTask> task);
  // Computes each task's share of the total weight and starts the first task.
  void StartFlow();
  void Tick();
  void OnProgress(StartupTask& task, int p);
  void OnTaskFinish(StartupTask& task, bool isSkip);
  void OnAllTaskFinish();
  // Shows the error dialog; the task stays current (a retry callback may restart it).
  void OnTaskError(StartupTask& task, const std::string& error,
                   std::function<void()> callback = {});
  // Shows the forced-update dialog; the flow does not go on.
  void OnTaskForceUpdate(StartupTask& task, const std::string& msg, const std::string& btnName,
                         std::function<void()> callback);
  void SetProgressPercent(float val, float animTime = 0.0f);
  void SetDownloadingTip();
  void SetLoadingTip();
  void SetDecompressTip();
  void ReadTipsTxt();
  engine::RoutineHandle StartWithRoutine(engine::Routine routine);

 private:
  void DoNextTask();

  // Tasks that have finished, kept until the next tick (one may still be on the call stack).
  std::vector<std::unique_ptr<StartupTask>> finished_;
};
