#pragma once

namespace engine {
class ClassRegistry;
class ScriptBindings;
}  // namespace engine

namespace shell {

// Adds the shell's script-visible classes to the registrar list, one registrar per source
// folder in dependency order: script, download, boot, ui, table. The engine surface is not among
// them: every LuaState registers it itself before running the list.
void AddShellBindings(engine::ScriptBindings& bindings);

// Describes every component class the shell's scene files name: the engine layer's, the boot
// layer's (with the download managers), the script toolkit's and the pusher table's.
void RegisterShellClasses(engine::ClassRegistry& registry);

}  // namespace shell
