#include "boot/extract_resource.h"

ExtractResource::ExtractResource(GameStartupWorkflow& workflow)
    : StartupTask(workflow, "母包解压", 12) {}

void ExtractResource::Start() {
  TaskSkip();
}

void ExtractResource::Tick() {}
