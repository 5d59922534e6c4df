/*
 * Passes one class registry through the registration functions of the engine and the game's
 * layers, so that scene files can name components from all of them. The engine's own classes go in
 * first, ahead of the layers built on it.
 */
#include "apps/shell/shell_classes.h"

#include "boot/boot_classes.h"
#include "diagnostics/diagnostics_classes.h"
#include "platform/platform_classes.h"
#include "script/script_classes.h"
#include "services/services_classes.h"
#include "sound/sound_classes.h"
#include "table/table_classes.h"
#include "ui/ui_toolkit_classes.h"

namespace shell {

void RegisterShellClasses(engine::ClassRegistry& registry) {
  engine::RegisterPlatformClasses(registry);
  RegisterBootClasses(registry);
  RegisterScriptClasses(registry);
  RegisterSoundClasses(registry);
  RegisterUiToolkitClasses(registry);
  RegisterTableClasses(registry);
  RegisterServicesClasses(registry);
  RegisterDiagnosticsClasses(registry);
}

}  // namespace shell
