/*
 * Describes SoundManager as a Component once per registry; a repeated call finds the description
 * and returns.
 */
#include "sound/sound_classes.h"

#include "platform/core/class_builder.h"
#include "sound/sound_manager.h"

void RegisterSoundClasses(engine::ClassRegistry& registry) {
  if (registry.Find<SoundManager>() != nullptr) return;
  engine::Describe<SoundManager>(registry, "SoundManager", "Component");
}
