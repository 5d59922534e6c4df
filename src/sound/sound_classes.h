#pragma once

namespace engine {
class ClassRegistry;
}  // namespace engine

// Describes SoundManager under its registry name, so that scripts find it on the host object
// (host:GetComponent("SoundManager")) as its bound class.
void RegisterSoundClasses(engine::ClassRegistry& registry);
