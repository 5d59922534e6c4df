#include "boot/download_res.h"

DownloadRes::DownloadRes(GameStartupWorkflow& workflow) : StartupTask(workflow, "更新下载", 12) {}

void DownloadRes::Start() {
  TaskSkip();
}

void DownloadRes::Tick() {}
