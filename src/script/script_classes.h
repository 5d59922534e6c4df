#pragma once

namespace engine {
class ClassRegistry;
}

// Describes the script host's managers that scripts look up by class name on the host object
// (host:GetComponent("ResourceManager")).
void RegisterScriptClasses(engine::ClassRegistry& registry);
