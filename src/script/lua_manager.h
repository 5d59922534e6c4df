#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/framework/framework_component.h"
#include "platform/meta/value.h"
#include "platform/script/lua_state.h"
#include "script/lua_loader.h"

namespace engine {
class LuaLooper;
struct RaycastHit;
class Scene;
enum class LoadSceneMode;
}  // namespace engine

// The script host, registered as "LuaManager".
//
// Created with the manager registry: Awake makes the loader and the Lua state (which opens the
// native modules), registers every script-visible class through the ScriptBindings service and
// installs the loader as the state's file utility. No script runs until InitStart, which the game
// manager calls once at the end of the startup.
//
// InitStart:
//   1. subscribes the scene-loaded hook to the engine's scene-loaded event;
//   2. sets the search paths: in debug mode <FrameworkRoot>/Lua, <FrameworkRoot>/Glue/Lua and
//      <AppContentPathURL>lua; otherwise <DataPath>lua, then <AppContentPathURL>lua (so updated
//      scripts in the data directory win over the packaged ones);
//   3. starts the state (the binding layer's base scripts);
//   4. runs "Main.lua", calls its global MainFunc with this manager's scene object, releases the
//      function and runs the scene-loaded hook once for the active scene;
//   5. adds the looper to the host object.
// A missing Main.lua, an error in it, a missing MainFunc or an error in MainFunc is logged
// (script errors with their traceback, by the state) and stops the sequence there: the game
// does not start, the frame goes on.
//
// After Close the manager has no state: calls into scripts answer nullopt and do nothing.
// Main thread only.
class LuaManager : public engine::Manager {
 public:
  void Awake() override;
  void OnDestroy() override;
  // While the scripts run, a press of Escape (the phone's back key) calls OnKeyDownEscape.
  void Update() override;

  void InitStart();
  // Loads and runs a script file through the loader; false when missing or failing (logged).
  bool DoFile(std::string_view filename);
  // Calls the global script function `funcName` (a dotted name reaches into global tables) with
  // `args`; its results, or nullopt when there is no such function (nothing is called), the call
  // failed or the manager is closed.
  std::optional<engine::ValueList> CallFunction(std::string_view funcName,
                                                const engine::ValueList& args);
  // The same with two arguments and no result.
  template <class V1, class V2>
  void CallFunction(std::string_view funcName, V1&& v1, V2&& v2) {
    if (lua_ == nullptr) return;
    lua_->Invoke(funcName, engine::ValueList{engine::Value(std::forward<V1>(v1)),
                                             engine::Value(std::forward<V2>(v2))});
  }
  // Calls `funcName` with a ray-cast hit as its only argument: a table with the fields point,
  // normal, distance, collider, body (nil for a static collider) and transform. False when
  // there is no such function, the call failed or the manager is closed.
  bool CallFunctionWithHit(std::string_view funcName, const engine::RaycastHit& hit);
  // Calls the script function "OnKeyDownEscape" with this manager's scene object.
  void OnKeyDownEscape();
  // A full garbage collection of the Lua state.
  void LuaGC();
  // Destroys the looper, drops the Lua state and then the loader, and unsubscribes the
  // scene-loaded hook. Harmless twice.
  void Close();

  // The state the manager calls into; null after Close. Setting it points the manager (and its
  // looper) at another state; the manager still owns, and drops in Close, the state it made.
  engine::LuaState* lua() const { return lua_; }
  void set_lua(engine::LuaState* state);
  LuaLoader* loader() const { return loader_.get(); }
  // The looper once InitStart got that far; null before and after Close.
  engine::LuaLooper* looper() const;

  // InitStart was called (whatever the scripts then did); the startup watches these.
  bool started() const { return initStartCalls_ > 0; }
  // InitStart got through: Main.lua ran and its MainFunc returned without an error.
  bool scriptsRunning() const { return scriptsRunning_; }
  int initStartCalls() const { return initStartCalls_; }
  bool closed() const { return closed_; }

 private:
  void SetSearchPaths();
  void OnSceneLoaded(engine::Scene& scene, engine::LoadSceneMode mode);
  void StartLooper();
  void Unsubscribe();
  // The looper this manager added, also while its destruction is pending.
  engine::LuaLooper* FindLooper() const;

  // Loaders are declared before the states so that a state, which refers to its loader, goes
  // first. The retired pair is a state closed from inside one of its own calls, kept until the
  // manager goes.
  std::unique_ptr<LuaLoader> retiredLoader_;
  std::unique_ptr<LuaLoader> loader_;
  std::unique_ptr<engine::LuaState> retiredLua_;
  std::unique_ptr<engine::LuaState> ownedLua_;
  engine::LuaState* lua_ = nullptr;
  int loopId_ = 0;  // the looper's instance id; 0 while there is none
  int loadedHandler_ = 0;
  // Shared with the scene-loaded handler, which does nothing once the hook is unsubscribed.
  std::shared_ptr<bool> hookAlive_;
  int initStartCalls_ = 0;
  bool scriptsRunning_ = false;
  bool closed_ = false;
};
