#pragma once

#include "platform/core/engine.h"
#include "script/lua_manager.h"

namespace Com::Zq::Pushfield {

// The script host of the loaded scenes (inactive objects included), or null. The table's
// components look it up once when they start.
inline ::LuaManager* FindScriptHost(engine::Engine& engine) {
  return engine.FindComponent<::LuaManager>(true);
}

}  // namespace Com::Zq::Pushfield
