#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

class LuaState;

// Loads a changed script file again into a running state, for editing while the game runs.
//
// Reload(path) finds the module the file is (its path under one of the state's search folders,
// "ui/Panel.lua" under ".../lua/" being "ui.Panel"), compiles it, and on success runs the chunk
// with the module name, as `require` would. When the module was loaded before and both the old
// and the new chunk's results are tables, the new functions (and new keys) are written into the
// old table in place, sub-tables the same way, so everything holding the module table sees the
// new code while the module's data stays; otherwise the chunk's own effects (globals it assigns)
// are the reload. Then the global `OnScriptReloaded(name)` is called when the scripts define it.
//
// A syntax or run-time error is logged with file and line ("script reload of ui.Panel failed:
// lua/ui/Panel.lua:12: ...") and nothing of the old code changes. Functions already handed out
// by value (a listener added as `M.Update`) keep their old code until taken from the table again.
class ScriptReloader {
 public:
  explicit ScriptReloader(LuaState& state) : state_(state) {}

  enum class Result { Reloaded, NotAScript, Failed };
  Result Reload(const std::string& path);

  // The module name of a file under the state's search folders; nullopt outside them.
  std::optional<std::string> ModuleName(std::string_view path) const;

 private:
  LuaState& state_;
};

}  // namespace engine
