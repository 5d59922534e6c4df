#pragma once

// The shell's audio output: the sound card through SDL unless the settings say otherwise.
//
// "audio.output": "sdl" (default: SDL's audio driver, chosen by SDL_AUDIODRIVER when set) or
// "none" (silent). "audio.frequency" (8000 to 192000, default 48000) and "audio.bufferFrames"
// (64 to 8192, default 512) shape the device. When no device opens (with SDL_AUDIODRIVER unset:
// no sound card and no sound server to be found), the engine log says so once and the game goes
// on silent: voices still advance and end on the frames' real time.

#include "platform/audio/audio_system.h"
#include "platform/core/engine.h"
#include "platform/core/settings.h"

namespace shell {

// Throws engine::SettingsError naming the key for a value of the wrong type or out of range.
engine::AudioOutputOptions ReadAudioOutputOptions(const engine::Settings& settings);

// Installs the engine's AudioSystem service on that output.
void InstallAudioOutput(engine::Engine& engine, const engine::AudioOutputOptions& options);

}  // namespace shell
