#pragma once

namespace engine {
class ScriptBindings;
}  // namespace engine

namespace shell {

// Adds the shell's script-visible classes to the registrar list, one registrar per source
// folder in dependency order: script, download, boot, ui, table. The engine surface is not among
// them: every LuaState registers it itself before running the list.
void AddShellBindings(engine::ScriptBindings& bindings);

}  // namespace shell
