#pragma once

// What the files of Util share.

#include "platform/core/engine.h"

class LuaManager;

namespace util_detail {

// The engine's LuaManager, found in the manager registry under its name; null when there is none.
LuaManager* FindLuaManager(engine::Engine& engine);

}  // namespace util_detail
