/*
 * Polls the cloud services on each tick and finishes its startup task once they are ready or the
 * wait runs out.
 */
#include "boot/sdk_init.h"

#include <cstdlib>

#include "boot/game_manager.h"
#include "boot/game_startup_workflow.h"
#include "platform/core/engine.h"
#include "services/cloud_services_helper.h"

namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;

std::int64_t NowTicks(const engine::Engine& engine) {
  return static_cast<std::int64_t>(engine.time().realtimeSinceStartup() * kTicksPerSecond);
}

}  // namespace

SdkInit::SdkInit(GameStartupWorkflow& workflow) : StartupTask(workflow, "SDK初始化", 1) {}

void SdkInit::Tick() {
  const std::int64_t now = NowTicks(workflow.gm.engine());
  if (!is_start) {
    ts1 = now;
    is_start = true;
  }
  // With ts1 at 50,000,000 the wait ends once now passes 60,000,000; on the first tick the
  // difference is zero.
  const bool waitedEnough = std::llabs(now - ts1) > kTicksPerSecond;
  if (CloudServicesHelper::IsCloudServicesInited(workflow.gm.engine()) || waitedEnough) {
    workflow.OnTaskFinish(*this, false);
  }
}
