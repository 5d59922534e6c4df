#include "script/lua_manager.h"

#include <lua.hpp>
#include <string>

#include "common/app_const.h"
#include "platform/core/engine.h"
#include "platform/core/scene.h"
#include "platform/core/scene_manager.h"
#include "platform/input/input.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_body.h"
#include "platform/physics/raycast_hit.h"
#include "platform/script/looper.h"
#include "platform/script/lua_types.h"
#include "platform/script/script_error.h"
#include "platform/script/userdata.h"
#include "script/util.h"

#define ENGINE_LOG_DOMAIN "script"

namespace {

// True while a function of the state is running (the close came from a script).
bool InsideScriptCall(const engine::LuaState& state) {
  // Level 0 is the function now running; lua_getstack returns 0 when there is none.
  lua_Debug frame;
  return state.L() != nullptr && lua_getstack(state.L(), 0, &frame) != 0;
}

}  // namespace

void LuaManager::Awake() {
  loader_ = std::make_unique<LuaLoader>(engine());
  ownedLua_ = std::make_unique<engine::LuaState>(engine());
  lua_ = ownedLua_.get();
  engine().Service<engine::ScriptBindings>().RegisterAll(*lua_);
  // The state gets a plain pointer, so loader_ has to stay alive as long as the state may read
  // files.
  lua_->SetFileUtils(loader_.get());
}

void LuaManager::OnDestroy() {
  Unsubscribe();
  // The looper goes with the same object; it must not reach the state in between.
  if (engine::LuaLooper* loop = FindLooper()) loop->SetState(nullptr);
}

void LuaManager::InitStart() {
  ++initStartCalls_;
  if (lua_ == nullptr) {
    ENGINE_LOG_ERROR(engine().log(), "LuaManager.InitStart: the Lua state is closed");
    return;
  }
  if (loadedHandler_ == 0) {
    hookAlive_ = std::make_shared<bool>(true);
    loadedHandler_ = engine().scenes().AddLoadedHandler(
        [this, alive = hookAlive_](engine::Scene& scene, engine::LoadSceneMode mode) {
          if (*alive) OnSceneLoaded(scene, mode);
        });
  }
  try {
    SetSearchPaths();
  } catch (const engine::ScriptError& e) {
    ENGINE_LOG_ERROR(engine().log(), "{}", e.what());
    return;
  }
  lua_->Start();
  if (!lua_->DoFile("Main.lua")) return;
  engine::ScriptFunction main = lua_->GetFunction("MainFunc");
  if (!main) {
    ENGINE_LOG_ERROR(engine().log(), "Main.lua defines no global function MainFunc");
    return;
  }
  const bool ran = main.Call(engine::ValueList{engine::Value(&sceneObject())});
  main.Release();
  scriptsRunning_ = ran;
  if (!ran || lua_ == nullptr) return;  // failed, or MainFunc closed the host
  OnSceneLoaded(engine().activeScene(), engine::LoadSceneMode::Single);
  StartLooper();
}

void LuaManager::SetSearchPaths() {
  const std::string content = Util::AppContentPathURL(engine());
  if (AppConst::DebugMode(engine())) {
    loader_->AddSearchPath(AppConst::FrameworkRoot(engine()) + "/Lua");
    loader_->AddSearchPath(AppConst::FrameworkRoot(engine()) + "/Glue/Lua");
    loader_->AddSearchPath(content + "lua");
  } else {
    loader_->AddSearchPath(Util::DataPath(engine()) + "lua");
    loader_->AddSearchPath(content + "lua");
  }
}

bool LuaManager::DoFile(std::string_view filename) {
  return lua_ != nullptr && lua_->DoFile(filename);
}

std::optional<engine::ValueList> LuaManager::CallFunction(std::string_view funcName,
                                                          const engine::ValueList& args) {
  if (lua_ == nullptr) return std::nullopt;
  return lua_->CallFunction(funcName, args);
}

bool LuaManager::CallFunctionWithHit(std::string_view funcName, const engine::RaycastHit& hit) {
  if (lua_ == nullptr) return false;
  lua_State* L = lua_->L();
  const int base = lua_gettop(L);
  lua_->PushGlobal(funcName);
  if (!lua_isfunction(L, -1)) {
    // Drops the pushed value so that the stack is as deep as before the call.
    lua_settop(L, base);
    return false;
  }
  // The table stays on the stack as the single argument. Each push puts a value above it, and
  // lua_setfield takes that value off again, so the table is at -2 every time.
  lua_createtable(L, 0, 6);
  engine::PushVector3(L, hit.point);
  lua_setfield(L, -2, "point");
  engine::PushVector3(L, hit.normal);
  lua_setfield(L, -2, "normal");
  lua_pushnumber(L, hit.distance);
  lua_setfield(L, -2, "distance");
  engine::PushComponent(L, hit.collider);
  lua_setfield(L, -2, "collider");
  engine::PushComponent(L, hit.body);
  lua_setfield(L, -2, "body");
  engine::PushTransform(L, hit.transform);
  lua_setfield(L, -2, "transform");
  return lua_->PCall(1, 0);
}

void LuaManager::Update() {
  if (!scriptsRunning_ || closed_) return;
  const auto* input = engine().FindService<engine::Input>();
  if (input != nullptr && input->GetKeyDown(engine::KeyCode::Escape)) OnKeyDownEscape();
}

void LuaManager::OnKeyDownEscape() {
  CallFunction("OnKeyDownEscape", engine::ValueList{engine::Value(&sceneObject())});
}

void LuaManager::LuaGC() {
  if (lua_ != nullptr) lua_->FullGC();
}

void LuaManager::Close() {
  if (engine::LuaLooper* loop = FindLooper()) {
    // Detached before it is destroyed, so the looper holds no pointer to a state that is about to
    // go.
    loop->SetState(nullptr);
    engine().Destroy(*loop);
  }
  loopId_ = 0;
  Unsubscribe();
  lua_ = nullptr;
  if (ownedLua_ && InsideScriptCall(*ownedLua_)) {
    // A script asked for the close: its call is still on the state's stack, so the state (and
    // the loader it reads through) may only go once this manager does.
    retiredLua_ = std::move(ownedLua_);
    retiredLoader_ = std::move(loader_);
  }
  // The state goes before the loader it reads through. After the move above both pointers are
  // already null and the resets do nothing.
  ownedLua_.reset();
  loader_.reset();
  closed_ = true;
}

void LuaManager::set_lua(engine::LuaState* state) {
  // Does not take ownership: ownedLua_ keeps the state made in Awake, and the caller keeps the new
  // one alive.
  lua_ = state;
  if (engine::LuaLooper* loop = FindLooper()) loop->SetState(state);
}

engine::LuaLooper* LuaManager::looper() const {
  engine::LuaLooper* loop = FindLooper();
  // Hides a looper that is marked destroyed, whereas FindLooper still returns it so that its state
  // can be cleared.
  return loop != nullptr && !loop->destroyed() ? loop : nullptr;
}

engine::LuaLooper* LuaManager::FindLooper() const {
  if (loopId_ == 0) return nullptr;
  return dynamic_cast<engine::LuaLooper*>(engine().ComponentById(loopId_));
}

void LuaManager::OnSceneLoaded(engine::Scene& scene, engine::LoadSceneMode /*mode*/) {
  ENGINE_LOG_INFO(engine().log(), "OnSceneLoaded");
  // The script function is optional; without it the load is only logged.
  if (lua_ != nullptr && lua_->IsFunction("OnLevelWasLoaded")) {
    lua_->Invoke("OnLevelWasLoaded", engine::ValueList{engine::Value(scene.name())});
  }
}

void LuaManager::StartLooper() {
  auto& loop = sceneObject().AddComponent<engine::LuaLooper>();
  loop.SetState(lua_);
  // Kept as an id, not a pointer, so each use looks the looper up again.
  loopId_ = loop.instanceId();
}

void LuaManager::Unsubscribe() {
  // Makes a second call harmless, as when OnDestroy follows Close.
  if (loadedHandler_ == 0) return;
  *hookAlive_ = false;
  // Once the quit events were raised the engine may be shutting down, and its scene manager goes
  // before the objects do; the dead flag then keeps the handler from reaching this manager.
  if (!engine().quitRequested()) engine().scenes().RemoveLoadedHandler(loadedHandler_);
  loadedHandler_ = 0;
}
