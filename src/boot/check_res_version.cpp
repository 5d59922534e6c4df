#include "boot/check_res_version.h"

CheckResVersion::CheckResVersion(GameStartupWorkflow& workflow)
    : StartupTask(workflow, "版本验证", 1) {}

void CheckResVersion::Start() {
  TaskSkip();
}

void CheckResVersion::Tick() {}
