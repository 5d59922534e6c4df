/*
 * Puts AudioSource into the class registry as a Component: two members are bound directly as
 * fields, while the other five go through a getter and a setter, so a write made through the
 * registry runs the setter's code.
 */
#include "platform/audio/audio_classes.h"

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/core/class_builder.h"

namespace engine {

void RegisterAudioClasses(ClassRegistry& registry) {
  // A class already registered is left alone, so repeated calls change nothing.
  if (registry.Find<AudioSource>() != nullptr) return;
  Describe<AudioSource>(registry, "AudioSource", "Component")
      .Field("clip", &AudioSource::clip)
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Property("volume", &AudioSource::volume, &AudioSource::SetVolume)
      .Property("pitch", &AudioSource::pitch, &AudioSource::SetPitch)
      .Property("loop", &AudioSource::loop, &AudioSource::SetLoop)
      .Property("mute", &AudioSource::mute, &AudioSource::SetMute)
      .Property("time", &AudioSource::time, &AudioSource::SetTime)
      .NotCopied();
}

}  // namespace engine
