/*
 * Builds an engine from a content folder's settings and the options, then hands it to the caller
 * as its only owner.
 */
#include "shell_engine.h"

#include "apps/shell/engine_config.h"
#include "apps/shell/service_stand_ins.h"
#include "common/app_const.h"
#include "platform/core/settings.h"
#include "platform/sdk/desktop_advertising_id.h"

namespace shell {

std::unique_ptr<engine::Engine> MakeShellEngine(const Content& content, const Options& options) {
  auto engine = std::make_unique<engine::Engine>(MakeEngineConfig(content.settings, options));
  ApplyRuntimeSettings(*engine, ReadRuntimeSettings(content.settings));
  // The service holds its own copy of the settings, so it does not depend on the lifetime of
  // content.
  engine->SetService(std::make_shared<engine::Settings>(content.settings));
  AppConst::Configure(content.settings, *engine);
  engine::DesktopAdvertisingId::Install(*engine, content.settings);
  InstallServiceStandIns(*engine, content.settings);
  return engine;
}

}  // namespace shell
