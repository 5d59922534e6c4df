#pragma once

// The Lua machine of one engine: a LuaJIT state with the native modules opened, the classes of
// the binding layer registered, and protected calls into scripts.
//
// Opening: the standard libraries, then the native modules in this order: "pb", "lpeg", "bit",
// "socket.core", "cjson" and "cjson.safe" (each placed in package.loaded under its name).
// `require` also searches the file utility set with SetFileUtils (after package.preload).
//
// Errors: every call into Lua is protected with a traceback handler. A failure is logged once at
// error level as "<message>\n<traceback>" and the call answers false or nullopt; nothing is
// thrown. The state is used from the engine's main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/meta/value.h"
#include "platform/script/script_function.h"
#include "platform/script/script_surface.h"

struct lua_State;

namespace engine {

class Engine;
class Log;
class LuaFileUtils;
struct BinderData;

class LuaState {
 public:
  explicit LuaState(Engine& engine);
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  lua_State* L() const { return L_; }
  Engine& engine() const { return engine_; }
  Log& log() const;
  ScriptSurface& surface() { return surface_; }
  const ScriptSurface& surface() const { return surface_; }

  // The file utility `require` and DoFile search; not owned (null: no script files are found).
  void SetFileUtils(LuaFileUtils* files) { files_ = files; }
  LuaFileUtils* fileUtils() const { return files_; }

  // Runs the binding layer's base scripts (events, value types); later calls do nothing.
  void Start();
  bool started() const { return started_; }

  // Loads and runs a chunk. False on a syntax or runtime error (logged with the traceback).
  bool DoBuffer(std::span<const std::uint8_t> bytes, const std::string& chunkName);
  bool DoString(std::string_view code, const std::string& chunkName = "=(string)");
  // Finds and reads the file through the file utility and runs it; a name that finds nothing
  // fails with "cannot open <name>: No such file or directory".
  bool DoFile(std::string_view fileName);

  // Pushes the value at a dotted global name ("Panel.OnButtonClick"); nil when a part is missing
  // or a table on the way is not a table.
  void PushGlobal(std::string_view dottedName);
  bool IsFunction(std::string_view dottedName);

  // Calls the function at a dotted name with the arguments. nullopt when no function is there
  // (nothing is called) or when the call failed; otherwise its results.
  std::optional<ValueList> CallFunction(std::string_view name, const ValueList& args);
  // The same without results; false when missing or failed.
  bool Invoke(std::string_view name, const ValueList& args);
  // A handle on the function at a dotted name; empty when there is none.
  ScriptFunction GetFunction(std::string_view dottedName);

  void FullGC();
  // Kilobytes in use by the Lua heap.
  int MemoryKb() const;
  // Moves the incremental collector on by the work `kb` kilobytes of allocation would buy, so a
  // caller that makes garbage at a steady pace can collect it in even slices of its own time.
  // Does nothing (false) while scripts have the collector stopped (collectgarbage("stop")): a
  // step would start it again.
  bool StepGC(int kb);
  bool collectorStopped() const { return collectorStopped_; }

  // Runs a protected call of the function below `nargs` arguments on the stack with the
  // traceback handler; pops them and leaves `nresults` results (LUA_MULTRET allowed) on success.
  // On failure logs the error and leaves nothing. For the binding layer's own call paths.
  bool PCall(int nargs, int nresults);

  // The fast form of PCall for the binding layer's own hot paths: push the handler first, then
  // the function and its arguments. Drops the results and the handler.
  void PushTraceback();
  bool PCallWithHandler(int nargs);
  // The registry reference of the traceback handler, for call paths inlined at their call site
  // (lua_call.h); and the failure half of such a call: logs the error on top of the stack and
  // drops it with the handler below it.
  int tracebackRef() const { return tracebackRef_; }
  void ReportFailedCall();
  // The other failure of such a call: an argument could not be pushed. Logs `why` and drops
  // everything down to and with the handler.
  void DropFailedCall(const char* why);

  // Pushes the arguments of a call; on failure (no stack room, a value that cannot cross) logs
  // why, puts the top back to `base` and answers false. For the binding layer's call paths.
  bool PushArguments(int base, const ValueList& args);

  // Logs a script error that was caught elsewhere (message already carries its traceback).
  void ReportError(std::string_view message) const;

  // The LuaState a raw state belongs to (null for a state not made by this class).
  static LuaState* From(lua_State* L);

  // The binding layer's per-state tables (classes, thunk names, the handle cache).
  BinderData& binder() const { return *binder_; }
  // True while the state is open; callback handles hold it weakly.
  std::weak_ptr<bool> aliveToken() const { return alive_; }

 private:
  void OpenModules();
  // The scripts' collectgarbage, wrapped to follow whether they stopped the collector.
  static int CollectGarbage(lua_State* L);

  Engine& engine_;
  lua_State* L_ = nullptr;
  LuaFileUtils* files_ = nullptr;
  ScriptSurface surface_;
  std::unique_ptr<BinderData> binder_;
  bool started_ = false;
  bool collectorStopped_ = false;
  int tracebackRef_ = -2;
  // Shared with every ScriptFunction of this state, so handles notice when the state closes.
  std::shared_ptr<bool> alive_;
};

// An ordered list of functions that register script-visible classes, one per source folder,
// kept as an engine service. The application fills it at start-up (in dependency order); the
// script host runs it on every new Lua state.
class ScriptBindings {
 public:
  using Registrar = void (*)(LuaState&);
  // `section` names the folder in the state's surface (the manifest): "script", "ui", ...
  void Add(Registrar registrar, std::string section);
  void RegisterAll(LuaState& state) const;
  struct Entry {
    Registrar registrar;
    std::string section;
  };
  const std::vector<Entry>& registrars() const { return registrars_; }

 private:
  std::vector<Entry> registrars_;
};

}  // namespace engine
