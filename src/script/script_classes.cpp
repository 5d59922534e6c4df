#include "script/script_classes.h"

#include "platform/core/class_builder.h"
#include "script/resource_manager.h"

void RegisterScriptClasses(engine::ClassRegistry& registry) {
  engine::Describe<ResourceManager>(registry, "ResourceManager", "Component");
}
