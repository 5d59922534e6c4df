#pragma once

// The shell's command line: what each flag of README.md ("Command line") asks for, checked.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/application.h"

namespace shell {

struct Options {
  // Empty: the built-in content installed beside the binary.
  std::filesystem::path contentDir;
  // Empty: engine::DefaultUserDataRoot().
  std::filesystem::path dataRoot;
  // Overrides the settings file's "platform" when set.
  std::optional<engine::Platform> platform;
  bool headless = false;
  // Open a window even when no display is announced (DISPLAY / WAYLAND_DISPLAY unset).
  bool window = false;
  // Write the last frame as a PNG here after the run; empty: no screenshot.
  std::filesystem::path screenshot;
  bool fast = false;
  // Stop after this many frames (at least 1).
  std::optional<std::int64_t> frames;
  // Stop once game time reached this many seconds (finite, above 0).
  std::optional<double> seconds;
  // "key=value" assignments for engine::Settings::Override, in command-line order.
  std::vector<std::string> overrides;
  bool verbose = false;
  // Press the OK or update button of each startup dialog one second of game time after it
  // opens (QA and tests).
  bool pressDialogs = false;
  // The seed of the headless table demo's taps (overrides the settings' "table.seed").
  std::optional<std::uint32_t> seed;
  // Open the Lua console on 127.0.0.1 at this port (desktop editor runs only; 0: a free port).
  std::optional<std::uint16_t> console;
  // Be the client of a running shell's console at this port, and do nothing else.
  std::optional<std::uint16_t> attach;
  // Reload edited scripts between frames (desktop editor runs only).
  bool watch = false;
  // Write the editor definitions of the script surface into this folder and exit (no run).
  std::filesystem::path emitLuaApi;

  bool operator==(const Options&) const = default;
};

struct CommandLine {
  enum class Action {
    Run,      // `options` holds the run to make
    Help,     // `message` is the help text: print it on stdout, exit 0
    Version,  // `message` is the version line: print it on stdout, exit 0
    Error     // `message` says what is wrong: print it on stderr, exit 1
  };
  Action action = Action::Run;
  Options options;
  std::string message;
};

// "pusher-shell <version>": what --version prints.
std::string VersionLine();

// Parses the arguments after the program name. Never throws for bad input: every problem
// (unknown flag, missing or malformed value, unknown platform, an assignment without '=' or with
// an empty key, a frame count beyond the 64-bit range, a stray argument) comes back as
// Action::Error with a one-line message.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace shell
