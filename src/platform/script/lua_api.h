#pragma once

// The LuaJIT C API. Only the binding layer includes it; game classes stay free of Lua.
#include <lua.hpp>
