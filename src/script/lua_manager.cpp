#include "script/lua_manager.h"

#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "script"

void LuaManager::InitStart() {
  ENGINE_LOG_INFO(engine().log(), "LuaManager.InitStart");
  ++initStartCalls_;
}

void LuaManager::Close() {
  closed_ = true;
}
