#pragma once

namespace engine {
class LuaState;
}  // namespace engine

// The sound subsystem as scripts see it: SoundManager (every operation, and its play-over
// callback field) and the members of the engine's AudioSource that are not scene fields
// (isPlaying and the play controls). The component classes must be described first
// (RegisterSoundClasses and the platform's classes).
void RegisterSoundBindings(engine::LuaState& state);
