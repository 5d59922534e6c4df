#pragma once

namespace engine {

class ClassRegistry;

// Describes the audio components for scene files and scripts: AudioSource (clip, playOnAwake,
// volume, pitch, loop, mute, time).
void RegisterAudioClasses(ClassRegistry& registry);

}  // namespace engine
