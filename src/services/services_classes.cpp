/*
 * Registers the service components with the engine's class registry, each under a name with
 * "Component" as its base, and lists the fields the registry may reach by name. The strings are
 * the registry's keys for classes and fields, so they have to stay in step with any data that
 * refers to them.
 */
#include "services/services_classes.h"

#include "platform/core/class_builder.h"
#include "services/app_pause_manager.h"
#include "services/notification_manager.h"
#include "services/vibrator.h"

void RegisterServicesClasses(engine::ClassRegistry& registry) {
  // Registered without fields, so the registry knows the class by name only.
  engine::Describe<AppPauseManager>(registry, "AppPauseManager", "Component");
  engine::Describe<NotificationManager>(registry, "NotificationManager", "Component")
      .Field("notificationProfile", &NotificationManager::notificationProfile);
  engine::Describe<VibrationParameter>(registry, "VibrationParameter", "Component")
      .Field("frequency", &VibrationParameter::frequency)
      .Field("amplitude", &VibrationParameter::amplitude)
      .Field("fade_in_time", &VibrationParameter::fade_in_time)
      .Field("fade_out_time", &VibrationParameter::fade_out_time)
      .Field("vibration_time", &VibrationParameter::vibration_time);
  // Vibrator's is_vibrating is left out of this list although scripts can read and set it through
  // their own bindings.
  engine::Describe<Vibrator>(registry, "Vibrator", "Component")
      .Field("parameters", &Vibrator::parameters)
      .Field("frequency", &Vibrator::frequency)
      .Field("amplitude", &Vibrator::amplitude)
      .Field("fade_in_time", &Vibrator::fade_in_time)
      .Field("fade_out_time", &Vibrator::fade_out_time)
      .Field("vibration_time", &Vibrator::vibration_time);
}
