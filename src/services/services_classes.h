#pragma once

namespace engine {
class ClassRegistry;
}

// The services' scene components, so that scene files can name them: AppPauseManager,
// NotificationManager, Vibrator and VibrationParameter.
void RegisterServicesClasses(engine::ClassRegistry& registry);
