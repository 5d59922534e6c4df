/*
 * Hooks into the input phase of the frame and compares the current Lua state and its search
 * patterns with those of the last poll. A difference starts a fresh set of folder watches;
 * otherwise the changed .lua files go through a ScriptReloader made for that poll.
 */
#include "platform/script/script_hot_reload.h"

#include <filesystem>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/script/lua_file_utils.h"
#include "platform/script/lua_state.h"
#include "platform/script/script_reloader.h"

#define ENGINE_LOG_DOMAIN "script"

namespace engine {

ScriptHotReload::ScriptHotReload(Engine& engine, std::function<LuaState*()> state)
    : engine_(engine), stateOf_(std::move(state)) {
  hook_ = engine_.AddHook(FramePhase::Input, [this] { Poll(); });
}

ScriptHotReload::~ScriptHotReload() {
  // The hook's lambda captures this, so it must not outlive the object.
  engine_.RemoveHook(hook_);
}

void ScriptHotReload::Poll() {
  LuaState* state = stateOf_ ? stateOf_() : nullptr;
  if (!state || !state->fileUtils()) return;
  const std::vector<std::string>& patterns = state->fileUtils()->searchPatterns();
  if (state != watched_ || patterns != watchedPatterns_) {
    // A new state, or new search folders (a host sets them when it starts its scripts): watch
    // them from now on.
    watched_ = state;
    watchedPatterns_ = patterns;
    watcher_.emplace();
    for (const std::string& pattern : patterns) {
      const std::filesystem::path dir = pattern.substr(0, pattern.size() - 5);  // "?.lua"
      std::error_code ec;
      // With an error code, a failed lookup answers false instead of throwing, and the folder is
      // skipped until the state or patterns change.
      if (!std::filesystem::is_directory(dir, ec)) continue;
      std::string problem;
      if (watcher_->Watch(dir, &problem)) {
        engine_.log().Info(ENGINE_LOG_DOMAIN, "watching scripts in {}", dir.string());
      } else {
        engine_.log().Warning(ENGINE_LOG_DOMAIN, "cannot watch scripts in {}", problem);
      }
    }
    // The poll that sets up the watches reloads nothing; changes are taken from the next poll on.
    return;
  }
  ScriptReloader reloader(*state);
  for (const std::filesystem::path& path : watcher_->TakeChanged()) {
    if (path.extension() == ".lua") reloader.Reload(path.string());
  }
}

}  // namespace engine
