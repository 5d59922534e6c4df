/*
 * Puts the desktop versions of the vendor services into the engine, passing on the settings and,
 * to the store, cloud services and social login, one shared game server address. That address is
 * worked out once, before the first install.
 */
#include "apps/shell/service_stand_ins.h"

#include <string>

#include "common/app_const.h"
#include "platform/core/engine.h"
#include "platform/core/settings.h"
#include "platform/sdk/desktop_ad_service.h"
#include "platform/sdk/desktop_cloud_services.h"
#include "platform/sdk/desktop_notifications.h"
#include "platform/sdk/desktop_side_services.h"
#include "platform/sdk/desktop_social.h"
#include "platform/sdk/desktop_store.h"

namespace shell {

void InstallServiceStandIns(engine::Engine& engine, const engine::Settings& settings) {
  std::string server = settings.GetString("services.serverUrl", AppConst::HTTP_SERVER_IP);
  if (!server.empty() && server.back() != '/') server.push_back('/');
  engine::DesktopAdService::Install(engine, settings);
  engine::DesktopStore::Install(engine, settings, server);
  engine::DesktopCloudServices::Install(engine, settings, server);
  engine::DesktopAttribution::Install(engine, settings);
  engine::DesktopSocial::Install(engine, settings, server);
  engine::DesktopHelpDesk::Install(engine, settings);
  engine::DesktopNotifications::Install(engine, "pusher-shell");
}

}  // namespace shell
