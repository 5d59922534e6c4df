#pragma once

#include <string>

class GameStartupWorkflow;

// One step of the startup. Tasks are plain objects owned by the workflow; the current task is
// started once and then ticked every frame until it reports itself finished or skipped.
class StartupTask {
 public:
  StartupTask(GameStartupWorkflow& workflow, std::string task_name, int power);
  virtual ~StartupTask();
  StartupTask(const StartupTask&) = delete;
  StartupTask& operator=(const StartupTask&) = delete;

  GameStartupWorkflow& workflow;
  // The display name used in the startup log lines.
  std::string task_name;
  // The task's weight in the total progress.
  int power;
  // The task's share of the whole progress in percent, computed when the flow starts.
  float my_total_percent = 0.0f;

  virtual void Start() = 0;
  virtual void Tick() = 0;
  // Reports the task as skipped: it counts as fully done.
  void TaskSkip();
};
