#pragma once

#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/script/userdata.h"

namespace engine {

struct ClassInfo;

// What the binding layer keeps per Lua state.
struct BinderData {
  std::vector<std::unique_ptr<ScriptClass>> classes;
  std::unordered_map<const void*, ScriptClass*> byKey;
  std::unordered_map<const ClassInfo*, ScriptClass*> byComponentClass;
  // Bound component classes by C++ type, for components without a class description.
  std::unordered_map<std::type_index, ScriptClass*> byType;
  // Nearest registered class for an engine class description (filled on first push).
  std::unordered_map<const ClassInfo*, ScriptClass*> nearest;
  std::unordered_map<lua_CFunction, std::string> functionNames;
  // The script class of each kind of asset that has one of its own (by the asset's C++ type);
  // other assets push as "Asset".
  std::unordered_map<std::type_index, const void*> assetClasses;
  int handleCache = -2;      // registry ref: weak-valued table, instance id -> userdata
  int transformCache = -2;   // the same for transforms
  int indexFactory = -2;     // registry ref: function(methods, getters) -> __index function
  int newindexFactory = -2;  // function(setters, name) -> __newindex function
  int traceback = -2;        // registry ref: the message handler of protected calls
};

}  // namespace engine
