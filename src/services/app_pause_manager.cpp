/*
 * Each override makes one call into the script module and passes the engine's flag on unchanged as
 * the only argument; quit passes none.
 */
#include "services/app_pause_manager.h"

#include "services/script_events.h"

void AppPauseManager::OnApplicationFocus(bool focused) {
  services_detail::CallScript(engine(), "AppPauseUtil", "OnApplicationFocus", {focused});
}

void AppPauseManager::OnApplicationPause(bool paused) {
  services_detail::CallScript(engine(), "AppPauseUtil", "OnApplicationPause", {paused});
}

void AppPauseManager::OnApplicationQuit() {
  services_detail::CallScript(engine(), "AppPauseUtil", "OnApplicationQuit");
}
