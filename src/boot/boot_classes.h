#pragma once

namespace engine {
class ClassRegistry;
}  // namespace engine

// Describes the boot layer's component classes, so that scene files can name them. The platform
// classes are described first (engine::RegisterPlatformClasses).
void RegisterBootClasses(engine::ClassRegistry& registry);
