#pragma once

namespace engine {

class ClassRegistry;

// Describes every component class of the render, UI, physics and audio layers, render first (UI
// fields refer to render classes). Core classes are described by the engine itself.
void RegisterPlatformClasses(ClassRegistry& registry);

}  // namespace engine
