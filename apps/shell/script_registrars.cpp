/*
 * Fills the engine's list of script registrars with one function per source folder, each paired
 * with a label. Each call only hands over a function pointer, and the engine runs the list later
 * for a Lua state. The order of the calls is the order of dependency, so a folder's entry follows
 * those whose classes it uses.
 */
#include "apps/shell/script_registrars.h"

#include "boot/boot_bindings.h"
#include "diagnostics/diagnostics_bindings.h"
#include "download/download_bindings.h"
#include "platform/script/lua_state.h"
#include "platform/script/tween_bindings.h"
#include "script/script_bindings.h"
#include "services/services_bindings.h"
#include "sound/sound_bindings.h"
#include "table/table_bindings.h"
#include "ui/ui_bindings.h"

namespace shell {

void AddShellBindings(engine::ScriptBindings& bindings) {
  bindings.Add(&RegisterScriptBindings, "script");
  bindings.Add(&RegisterDownloadBindings, "download");
  bindings.Add(&RegisterBootBindings, "boot");
  // The engine's tween handle (Tween, Ease, LoopMode), which the ui helpers return.
  bindings.Add(&engine::RegisterTweenBindings, "platform");
  bindings.Add(&RegisterUiBindings, "ui");
  bindings.Add(&RegisterTableBindings, "table");
  bindings.Add(&RegisterSoundBindings, "sound");
  bindings.Add(&RegisterServicesBindings, "services");
  bindings.Add(&RegisterDiagnosticsBindings, "diagnostics");
}

}  // namespace shell
