/*
 * Builds and owns a Lua state and runs the engine's calls into it. The constructor stores the
 * object's address in the Lua registry, opens libraries and native modules, replaces some globals,
 * adds a script file searcher and registers the engine bindings last. C functions called from Lua
 * get back to the C++ object through that registry entry. Script files and strings go through
 * DoBuffer to PCall, while calls by name go through PushGlobal and PushArguments to PCall;
 * failures on both routes end in ReportError. These paths share one Lua stack, so they depend on
 * exact slot counts and must put the top back on failure.
 */
#include "platform/script/lua_state.h"

#include <fmt/format.h>

#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/script/binder_data.h"
#include "platform/script/engine_bindings.h"
#include "platform/script/lua_api.h"
#include "platform/script/lua_file_utils.h"
#include "platform/script/lua_types.h"
#include "platform/script/pb/lua_pb.h"
#include "platform/script/script_error_log.h"
#include "platform/script/stack_guard.h"

#define ENGINE_LOG_DOMAIN "script"

extern "C" {
int luaopen_lpeg(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
}

namespace engine {

// Declared outside the unnamed namespace below, since a declaration in there would name a
// different function, local to this source file.
std::string_view BaseScripts();

namespace {

// The registry key under which a state keeps its LuaState.
const char kStateKey = 0;

// The message handler of every protected call: the error text followed by the traceback.
int Traceback(lua_State* L) {
  if (!lua_isstring(L, 1)) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1)) {
      lua_replace(L, 1);
    } else {
      // If `__tostring` ran but gave no string, its result is still on the stack; slot 1 holds the
      // original error object either way, so the type name comes from there.
      lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
      lua_replace(L, 1);
    }
  }
  // Level 1 leaves this handler itself out of the trace. The handler runs before the stack
  // unwinds, which is why the failing frames can still be listed.
  luaL_traceback(L, L, lua_tostring(L, 1), 1);
  return 1;
}

// print(...) writes one info line to the engine log. The line is put together on the Lua stack,
// so an error raised by a __tostring finds no C++ object in this frame.
int Print(lua_State* L) {
  const int n = lua_gettop(L);
  // The peak is 2n + 1 slots: for n = 3, `tostring`, two finished texts, two tabs, then the
  // function and argument of the third call make 7 of the 8 reserved.
  luaL_checkstack(L, 2 * n + 2, "too many values to print");
  lua_getglobal(L, "tostring");
  const int tostring = lua_gettop(L);
  for (int i = 1; i <= n; ++i) {
    if (i > 1) lua_pushliteral(L, "\t");
    lua_pushvalue(L, tostring);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    if (!lua_isstring(L, -1)) {
      lua_pop(L, 1);
      lua_pushliteral(L, "");
    }
  }
  // Joins everything above the `tostring` slot. For two values that is text, tab, text, so 3
  // pieces; for no values the count is 0 and Lua pushes an empty string, which logs an empty line.
  lua_concat(L, lua_gettop(L) - tostring);
  std::size_t len = 0;
  const char* line = lua_tolstring(L, -1, &len);
  LuaState::From(L)->log().Info(ENGINE_LOG_DOMAIN, "{}", std::string_view(line, len));
  return 0;
}

// Reports an error caught by a script-side protected call (the event objects of the base
// scripts): one error line with the traceback.
int ReportScriptError(lua_State* L) {
  std::size_t len = 0;
  const char* s = luaL_checklstring(L, 1, &len);
  LuaState::From(L)->ReportError(std::string_view(s, len));
  return 0;
}

// The searcher `require` asks after package.preload: the script file utility. Errors are built
// here and raised by the caller once this frame's strings are gone.
int SearchBody(lua_State* L) {
  std::size_t len = 0;
  // This check can raise a Lua error, so it comes before the first std::string is built in this
  // frame.
  const char* raw = luaL_checklstring(L, 1, &len);
  std::string name(raw, len);
  for (char& c : name) {
    // Module names use dots and files use slashes: `require("ui.Panel")` looks for "ui/Panel".
    if (c == '.') c = '/';
  }
  LuaState* state = LuaState::From(L);
  LuaFileUtils* files = state->fileUtils();
  std::optional<std::string> found = files ? files->FindFile(name) : std::nullopt;
  std::optional<std::vector<std::uint8_t>> bytes;
  if (found) bytes = files->ReadFile(name);
  // Covers both a name that was not found and a file that was found but could not be read. Past
  // this point `files` and `found` are known to be set.
  if (!bytes) {
    std::string text = fmt::format("\n\tno script file '{}' in the search paths", name);
    // A string returned by a searcher is not an error: `require` adds it to its message and asks
    // the next searcher.
    lua_pushlstring(L, text.data(), text.size());
    return 1;
  }
  // The leading "@" tells Lua that the chunk name is a file name, so messages show it as a path
  // and not as quoted source text.
  std::string chunk = "@" + files->ChunkName(*found);
  if (luaL_loadbuffer(L, reinterpret_cast<const char*>(bytes->data()), bytes->size(),
                      chunk.c_str()) != 0) {
    return -1;  // the syntax error is on the stack
  }
  return 1;
}

int Search(lua_State* L) {
  int n = SearchBody(L);
  return n >= 0 ? n : lua_error(L);
}

void OpenModule(lua_State* L, const char* name, lua_CFunction open) {
  StackGuard guard(L);
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaded");
  lua_pushcfunction(L, open);
  lua_pushstring(L, name);
  lua_call(L, 1, 1);
  // What the opener returned is stored in `package.loaded`, so a later `require` of this name
  // returns it without asking any searcher.
  lua_setfield(L, -2, name);
  lua_pop(L, 2);
}

}  // namespace

LuaState::LuaState(Engine& engine)
    : engine_(engine),
      binder_(std::make_unique<BinderData>()),
      alive_(std::make_shared<bool>(true)) {
  L_ = luaL_newstate();
  if (!L_) throw std::runtime_error("cannot create the Lua state");
  StackGuard guard(L_);
  // The key is the address of kStateKey, not its value. The entry is made before libraries and
  // modules open, so From works in whatever runs later.
  lua_pushlightuserdata(L_, const_cast<char*>(&kStateKey));
  lua_pushlightuserdata(L_, this);
  lua_rawset(L_, LUA_REGISTRYINDEX);
  luaL_openlibs(L_);
  OpenModules();

  lua_pushcfunction(L_, &Traceback);
  binder_->traceback = luaL_ref(L_, LUA_REGISTRYINDEX);
  tracebackRef_ = binder_->traceback;
  // Both caches are tables with weak values: an entry does not keep its handle alive, and the
  // collector removes it once nothing else refers to the handle.
  for (int* cache : {&binder_->handleCache, &binder_->transformCache}) {
    lua_newtable(L_);
    lua_newtable(L_);
    lua_pushstring(L_, "v");
    lua_setfield(L_, -2, "__mode");
    lua_setmetatable(L_, -2);
    *cache = luaL_ref(L_, LUA_REGISTRYINDEX);
  }
  lua_pushcfunction(L_, &Print);
  lua_setglobal(L_, "print");
  lua_pushcfunction(L_, &ReportScriptError);
  lua_setglobal(L_, "__ReportScriptError");
  lua_getglobal(L_, "collectgarbage");
  // The original function becomes upvalue 1 of the wrapper, so the standard libraries must already
  // be open here.
  lua_pushcclosure(L_, &LuaState::CollectGarbage, 1);
  lua_setglobal(L_, "collectgarbage");

  // Scripts come from the file utility only: no search of the working folder for Lua files or
  // native libraries.
  lua_getglobal(L_, "package");
  lua_pushstring(L_, "");
  lua_setfield(L_, -2, "path");
  lua_pushstring(L_, "");
  lua_setfield(L_, -2, "cpath");
  lua_getfield(L_, -1, "loaders");
  int n = static_cast<int>(lua_objlen(L_, -1));
  // Moves the searchers after package.preload up by one to free slot 2. It runs from the top so
  // that nothing is overwritten before it is copied: with n = 4, 4 goes to 5, 3 to 4 and 2 to 3.
  for (int i = n; i >= 2; --i) {
    lua_rawgeti(L_, -1, i);
    lua_rawseti(L_, -2, i + 1);
  }
  lua_pushcfunction(L_, &Search);
  lua_rawseti(L_, -2, 2);
  lua_pop(L_, 2);

  RegisterEngineBindings(*this);
}

LuaState::~LuaState() {
  *alive_ = false;
  // Closing runs the remaining finalizers. The alive flag is already false by then, and `binder_`
  // still exists because members are destroyed after this body.
  if (L_) lua_close(L_);
}

Log& LuaState::log() const {
  return engine_.log();
}

// Coroutines share the registry of their main state, so this works with a coroutine's `L` too. A
// missing entry reads as nil, which gives a null pointer.
LuaState* LuaState::From(lua_State* L) {
  StackGuard guard(L);
  lua_pushlightuserdata(L, const_cast<char*>(&kStateKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* state = static_cast<LuaState*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return state;
}

void LuaState::OpenModules() {
  OpenModule(L_, "pb", &luaopen_pb);
  OpenModule(L_, "lpeg", &luaopen_lpeg);
  // "bit" is built into the machine and opened with the standard libraries.
  OpenModule(L_, "socket.core", &luaopen_socket_core);
  OpenModule(L_, "cjson", &luaopen_cjson);
  OpenModule(L_, "cjson.safe", &luaopen_cjson_safe);
}

void LuaState::Start() {
  if (started_) return;
  std::string_view base = BaseScripts();
  // The flag follows the result, so a failed run leaves the state not started and the next Start
  // tries again.
  started_ = DoString(base, "=base");
}

bool LuaState::DoBuffer(std::span<const std::uint8_t> bytes, const std::string& chunkName) {
  StackGuard guard(L_);
  if (luaL_loadbuffer(L_, reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                      chunkName.c_str()) != 0) {
    // The message text belongs to the Lua string on the stack, so it is reported before the pop.
    ReportError(lua_tostring(L_, -1));
    lua_pop(L_, 1);
    return false;
  }
  return PCall(0, 0);
}

bool LuaState::DoString(std::string_view code, const std::string& chunkName) {
  return DoBuffer(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(code.data()),
                                                code.size()),
                  chunkName);
}

// Unlike `require`, this passes the name on as given, without turning dots into slashes.
bool LuaState::DoFile(std::string_view fileName) {
  std::optional<std::string> found = files_ ? files_->FindFile(fileName) : std::nullopt;
  std::optional<std::vector<std::uint8_t>> bytes;
  if (found) bytes = files_->ReadFile(fileName);
  if (!bytes) {
    ReportError(fmt::format("cannot open {}: No such file or directory", fileName));
    return false;
  }
  return DoBuffer(*bytes, "@" + files_->ChunkName(*found));
}

void LuaState::PushTraceback() {
  lua_rawgeti(L_, LUA_REGISTRYINDEX, binder_->traceback);
}

bool LuaState::PCallWithHandler(int nargs) {
  // The handler, the function and its arguments go.
  StackGuard guard(L_, -(nargs + 2));
  // With nargs = 2 the handler is at -4, the function at -3 and the arguments at -2 and -1.
  // Success leaves just the handler to pop; failure leaves the handler with the error above it,
  // hence two.
  if (lua_pcall(L_, nargs, 0, -(nargs + 2)) == 0) {
    lua_pop(L_, 1);
    return true;
  }
  ReportError(lua_isstring(L_, -1) ? lua_tostring(L_, -1) : "(error object is not a string)");
  lua_pop(L_, 2);
  return false;
}

// Searches down from the top, so the innermost handler is the one found. With the handler in slot
// 5 the top becomes 4. `why` is read after the drop, so it must not point into a Lua string that
// only the dropped slots keep alive.
void LuaState::DropFailedCall(const char* why) {
  // The handler sits below the function and the arguments pushed so far; no argument is the
  // handler itself, which scripts never see.
  for (int i = lua_gettop(L_); i > 0; --i) {
    if (lua_tocfunction(L_, i) == &Traceback) {
      lua_settop(L_, i - 1);
      break;
    }
  }
  ReportError(why);
}

void LuaState::ReportFailedCall() {
  ReportError(lua_isstring(L_, -1) ? lua_tostring(L_, -1) : "(error object is not a string)");
  lua_pop(L_, 2);
}

// Each round swaps the table on top for its field, so one value stays on the stack: for
// "Panel.OnButtonClick", the globals, then `Panel`, then the function. Lookups follow `__index`,
// but an intermediate value must be a real table, or the result is nil.
void LuaState::PushGlobal(std::string_view dottedName) {
  StackGuard guard(L_, 1);
  if (dottedName.find('.') == std::string_view::npos) {
    lua_pushlstring(L_, dottedName.data(), dottedName.size());
    lua_gettable(L_, LUA_GLOBALSINDEX);
    return;
  }
  lua_pushvalue(L_, LUA_GLOBALSINDEX);
  std::size_t start = 0;
  while (true) {
    std::size_t dot = dottedName.find('.', start);
    std::string_view part = dottedName.substr(
        start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!lua_istable(L_, -1)) {
      lua_pop(L_, 1);
      lua_pushnil(L_);
      return;
    }
    lua_pushlstring(L_, part.data(), part.size());
    lua_gettable(L_, -2);
    lua_remove(L_, -2);
    if (dot == std::string_view::npos) return;
    start = dot + 1;
  }
}

bool LuaState::IsFunction(std::string_view dottedName) {
  StackGuard guard(L_);
  PushGlobal(dottedName);
  bool is = lua_isfunction(L_, -1);
  lua_pop(L_, 1);
  return is;
}

bool LuaState::PCall(int nargs, int nresults) {
  int base = lua_gettop(L_) - nargs;  // the function's slot
  // The function and its arguments go; the results come on success (counted below for
  // LUA_MULTRET), nothing on failure.
  StackGuard guard(L_, -(nargs + 1));
  lua_rawgeti(L_, LUA_REGISTRYINDEX, binder_->traceback);
  // Slides the handler under the function. With a top of 5 and nargs = 2, base is 3: the handler
  // takes slot 3 and the function moves to 4. Removing slot 3 afterwards puts the first result
  // where the function was.
  lua_insert(L_, base);
  int status = lua_pcall(L_, nargs, nresults, base);
  lua_remove(L_, base);
  if (status != 0) {
    ReportError(lua_isstring(L_, -1) ? lua_tostring(L_, -1) : "(error object is not a string)");
    lua_pop(L_, 1);
    return false;
  }
  // `base + nargs` was the top on entry, so this is the real net change. In the example above,
  // three results end at slot 5 again and the change is 0.
  guard.Expect(lua_gettop(L_) - (base + nargs));
  return true;
}

// `base` is the top from before the function was pushed, so a failure removes the function as well
// and callers can return at once.
bool LuaState::PushArguments(int base, const ValueList& args) {
  if (!lua_checkstack(L_, static_cast<int>(args.size()) + 2)) {
    lua_settop(L_, base);
    ReportError(fmt::format("too many arguments for a script call ({})", args.size()));
    return false;
  }
  try {
    for (const Value& v : args) PushValue(L_, v);
  } catch (const std::exception& e) {
    lua_settop(L_, base);
    ReportError(e.what());
    return false;
  }
  return true;
}

std::optional<ValueList> LuaState::CallFunction(std::string_view name, const ValueList& args) {
  int base = lua_gettop(L_);
  StackGuard guard(L_);
  PushGlobal(name);
  if (!lua_isfunction(L_, -1)) {
    lua_settop(L_, base);
    return std::nullopt;
  }
  if (!PushArguments(base, args)) return std::nullopt;
  if (!PCall(static_cast<int>(args.size()), LUA_MULTRET)) {
    lua_settop(L_, base);
    return std::nullopt;
  }
  ValueList results;
  int top = lua_gettop(L_);
  // With LUA_MULTRET the result count is known only from the stack: base 4 and top 7 mean results
  // in slots 5 to 7.
  results.reserve(top - base);
  for (int i = base + 1; i <= top; ++i) results.push_back(ToValue(L_, i));
  lua_settop(L_, base);
  return results;
}

bool LuaState::Invoke(std::string_view name, const ValueList& args) {
  int base = lua_gettop(L_);
  StackGuard guard(L_);
  PushGlobal(name);
  if (!lua_isfunction(L_, -1)) {
    lua_settop(L_, base);
    return false;
  }
  if (!PushArguments(base, args)) return false;
  return PCall(static_cast<int>(args.size()), 0);
}

ScriptFunction LuaState::GetFunction(std::string_view dottedName) {
  StackGuard guard(L_);
  PushGlobal(dottedName);
  ScriptFunction fn = ToScriptFunction(L_, -1);
  lua_pop(L_, 1);
  return fn;
}

void LuaState::FullGC() {
  lua_gc(L_, LUA_GCCOLLECT, 0);
}

int LuaState::MemoryKb() const {
  return lua_gc(L_, LUA_GCCOUNT, 0);
}

bool LuaState::StepGC(int kb) {
  // True means that a step was made, not that a collection cycle has finished.
  if (collectorStopped_ || kb <= 0) return false;
  lua_gc(L_, LUA_GCSTEP, kb);
  return true;
}

int LuaState::CollectGarbage(lua_State* L) {
  // "stop" halts the collector; "restart", a full collection and a step all run it again.
  enum { Keep, Stop, Run } change = Keep;
  if (const char* opt = lua_tostring(L, 1)) {
    const std::string_view o(opt);
    if (o == "stop") {
      change = Stop;
    } else if (o == "restart" || o == "collect" || o == "step") {
      change = Run;
    }
  } else if (lua_isnoneornil(L, 1)) {
    change = Run;  // the default is a full collection
  }
  const int n = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  // Puts the original function below the n arguments. After the call the results fill the stack
  // from slot 1, so the top is also the number of results to return.
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  // Updated after the call, so an option that makes the original raise an error leaves the flag as
  // it was. Options such as "count" keep it too.
  if (change != Keep) {
    if (LuaState* state = From(L)) state->collectorStopped_ = change == Stop;
  }
  return lua_gettop(L);
}

void LuaState::ReportError(std::string_view message) const {
  // Repeats of one error are counted, not logged every time (script_error_log.h).
  engine_.Service<ScriptErrorLog>().Report(message);
}

void ScriptBindings::Add(Registrar registrar, std::string section) {
  registrars_.push_back(Entry{registrar, std::move(section)});
}

void ScriptBindings::RegisterAll(LuaState& state) const {
  for (const Entry& e : registrars_) {
    // Set before the registrar runs, so that what it registers is filed under its own section;
    // entries run in the order they were added.
    state.surface().SetSection(e.section);
    e.registrar(state);
  }
  state.surface().SetSection("platform");
}

}  // namespace engine
