#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/file_watcher.h"

namespace engine {

class Engine;
class LuaState;

// Editing scripts while the game runs: watches the folders the current Lua state finds its
// scripts in, and at the start of each frame (between frames, before any update) reloads every
// script file written since the last frame with ScriptReloader. The state is asked for each
// frame, so a host that makes its state or sets its search folders later, or makes a new state,
// is followed. Only for plain
// script files (a desktop editor run); the hook goes with this object.
class ScriptHotReload {
 public:
  ScriptHotReload(Engine& engine, std::function<LuaState*()> state);
  ~ScriptHotReload();
  ScriptHotReload(const ScriptHotReload&) = delete;
  ScriptHotReload& operator=(const ScriptHotReload&) = delete;

  // What the frame hook runs; public for callers that drive it themselves.
  void Poll();

 private:
  Engine& engine_;
  std::function<LuaState*()> stateOf_;
  LuaState* watched_ = nullptr;
  std::vector<std::string> watchedPatterns_;
  std::optional<FileWatcher> watcher_;
  int hook_ = 0;
};

}  // namespace engine
