#pragma once

// Helpers of the script host tests: enciphered script trees from tests/fixtures/lua, a ZIP
// application package for emulated Android, and a log capture.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/log.h"

namespace engine {
class Engine;
}

namespace script_testing {

// The key and IV the tests encipher with (the fixtures configure their engines' cipher with them).
inline constexpr const char* kTestKey = "Tk3Vb9Qz";
inline constexpr const char* kTestIv = "Iv5Rp1Xs";

std::filesystem::path FixturePath(const std::string& relative);

// Configures the engine's cipher with kTestKey and kTestIv.
void ConfigureCipher(engine::Engine& engine);
// The bytes of `plain` enciphered under kTestKey and kTestIv (the test fails when that is
// impossible).
std::vector<std::uint8_t> Encipher(const std::string& plain);

// Every file below tests/fixtures/lua/<fixtureDir>, as (path relative to that folder with '/',
// file text).
std::vector<std::pair<std::string, std::string>> FixtureTree(const std::string& fixtureDir);

void WriteBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

// Writes every file of the fixture tree enciphered below `dir`.
void InstallEnciphered(const std::string& fixtureDir, const std::filesystem::path& dir);

// A ZIP package holding `entries` (name inside the package, bytes), stored uncompressed.
void MakePackage(const std::filesystem::path& path,
                 const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries);

// Records "level: message" for every line the log hears while it lives, and each line's stack
// trace (empty for most) at the same index.
class LogCapture {
 public:
  explicit LogCapture(engine::Log& log);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines;
  std::vector<std::string> stackTraces;
  void Clear() {
    lines.clear();
    stackTraces.clear();
  }
  // The lines at error level or above.
  std::vector<std::string> errors() const;

 private:
  engine::Log& log_;
  int id_ = 0;
};

}  // namespace script_testing
