#pragma once

#include "boot/startup_task.h"

// Downloads, checks and unpacks a resource update. Stand-in: the download comes with a later
// release; today the task reports itself skipped.
class DownloadRes : public StartupTask {
 public:
  explicit DownloadRes(GameStartupWorkflow& workflow);
  void Start() override;
  void Tick() override;
};
