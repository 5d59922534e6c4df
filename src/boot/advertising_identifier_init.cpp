/*
 * Startup step that asks for the advertising identifier without holding the startup up. Start
 * sends the request and then sets the shared flag whatever happened, and Tick reports the task as
 * finished once it sees that flag.
 */
#include "boot/advertising_identifier_init.h"

#include "boot/game_manager.h"
#include "boot/game_startup_workflow.h"
#include "common/app_const.h"
#include "platform/core/engine.h"
#include "platform/sdk/advertising_id_service.h"

#define ENGINE_LOG_DOMAIN "boot"

AdvertisingIdentifierInit::AdvertisingIdentifierInit(GameStartupWorkflow& workflow)
    : StartupTask(workflow, "ad初始化", 1) {}

void AdvertisingIdentifierInit::Start() {
  engine::Engine& engine = workflow.gm.engine();
  if (auto* service = engine.FindService<engine::AdvertisingIdService>()) {
    // The engine is captured by reference for logging, so it must outlive a pending request.
    service->RequestAdvertisingId(
        [&engine, flag = is_init_](const engine::AdvertisingIdAnswer& answer) {
          ENGINE_LOG_INFO(engine.log(), "advertisingId: {} {} {}", answer.identifier,
                          answer.trackingEnabled ? "True" : "False", answer.error);
          AppConst::Adid = answer.identifier;
          *flag = true;
        });
  } else {
    ENGINE_LOG_WARNING(engine.log(), "no advertising identifier service");
  }
  *is_init_ = true;
}

void AdvertisingIdentifierInit::Tick() {
  if (*is_init_) workflow.OnTaskFinish(*this, false);
}
