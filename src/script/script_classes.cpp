#include "script/script_classes.h"

#include "platform/core/class_builder.h"
#include "script/lua_manager.h"
#include "script/resource_manager.h"

void RegisterScriptClasses(engine::ClassRegistry& registry) {
  // Managers with a script surface are described under their registry names, so that scripts
  // find them on the host object (host:GetComponent("LuaManager")) as their bound class.
  engine::Describe<LuaManager>(registry, "LuaManager", "Component");
  engine::Describe<ResourceManager>(registry, "ResourceManager", "Component");
}
