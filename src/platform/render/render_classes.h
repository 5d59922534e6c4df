#pragma once

namespace engine {

class ClassRegistry;

// Describes the render components (Camera, renderers, particle systems, animators) in
// `registry`. A second call on the same registry does nothing.
void RegisterRenderClasses(ClassRegistry& registry);

}  // namespace engine
