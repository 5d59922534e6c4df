#pragma once

namespace engine {

class ClassRegistry;

// Describes the UI components (RectTransform, Canvas, widgets) in `registry`. The render classes
// are described first (RegisterPlatformClasses does both in order). A second call on the same
// registry does nothing.
void RegisterUiClasses(ClassRegistry& registry);

}  // namespace engine
