/*
 * Gives tasks their link to the workflow; a skip is the ordinary finish report with its flag set
 * to true.
 */
#include "boot/startup_task.h"

#include "boot/game_startup_workflow.h"

StartupTask::StartupTask(GameStartupWorkflow& workflow_, std::string task_name_, int power_)
    : workflow(workflow_), task_name(std::move(task_name_)), power(power_) {}

StartupTask::~StartupTask() = default;

void StartupTask::TaskSkip() {
  workflow.OnTaskFinish(*this, true);
}
