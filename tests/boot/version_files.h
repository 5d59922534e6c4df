#pragma once

// Enciphered version records and application packages for the boot tests.

#include <filesystem>
#include <string>

namespace engine {
class Engine;
}

namespace boot_testing {

// The cipher key and IV the boot tests configure.
inline constexpr const char* kKey = "Bo0tK3y!";
inline constexpr const char* kIv = "B00tIv!!";

// Configures the engine's cipher with the boot tests' key and IV.
void ConfigureCipher(engine::Engine& engine);
// `json` enciphered under that key and IV, as the game stores its records.
std::string Enciphered(const std::string& json);
// A resource version record for `version`, enciphered.
std::string Record(int version);
// Writes a ZIP package at `file` with one entry `entry` holding `content`.
void WritePackage(const std::filesystem::path& file, const std::string& entry,
                  const std::string& content);

}  // namespace boot_testing
