/*
 * Turns the audio settings into an options value and installs the AudioSystem service built from
 * it. Each setting is checked as it is read, so the first bad one ends the reading before a
 * service exists.
 */
#include "apps/shell/audio_output.h"

#include <memory>
#include <string>

#include "apps/shell/settings_check.h"

namespace shell {
namespace {

int WholeIn(const engine::Settings& settings, std::string_view key, int low, int high, int def) {
  const nlohmann::json* value = settings.Find(key);
  if (value == nullptr) return def;
  // The type is tested before the value is read, so 48000.0 or "48000" is refused. The range is
  // compared in 64 bits, before the narrowing to int: 4295015296 cut to 32 bits would be 48000 and
  // look valid.
  if (!value->is_number_integer() || value->get<std::int64_t>() < low ||
      value->get<std::int64_t>() > high) {
    FailSetting(settings, key,
                "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
  }
  return static_cast<int>(value->get<std::int64_t>());
}

}  // namespace

engine::AudioOutputOptions ReadAudioOutputOptions(const engine::Settings& settings) {
  engine::AudioOutputOptions options;
  options.backend = engine::AudioOutputOptions::Backend::Sdl;
  if (const nlohmann::json* audio = settings.Find("audio");
      audio != nullptr && !audio->is_object()) {
    FailSetting(settings, "audio", "an object");
  }
  if (const nlohmann::json* output = settings.Find("audio.output")) {
    // A value that is not a string becomes an empty name, which matches neither choice and so
    // fails in the same branch as an unknown name.
    const std::string name = output->is_string() ? output->get<std::string>() : std::string();
    if (name == "none") {
      options.backend = engine::AudioOutputOptions::Backend::Null;
    } else if (name != "sdl") {
      FailSetting(settings, "audio.output", "\"sdl\" or \"none\"");
    }
  }
  options.frequency = WholeIn(settings, "audio.frequency", 8000, 192000, 48000);
  options.bufferFrames = WholeIn(settings, "audio.bufferFrames", 64, 8192, 512);
  return options;
}

void InstallAudioOutput(engine::Engine& engine, const engine::AudioOutputOptions& options) {
  engine.SetService(std::make_shared<engine::AudioSystem>(engine, options));
}

}  // namespace shell
