/*
 * Turns the argument list into a CommandLine that says what to do and with which options.
 * ParseCommandLine declares the flags to CLI11, lets it parse, then checks the values itself.
 * Plain switches are written straight into the result, while values with rules of their own land
 * in locals first and are copied over once they pass. The first problem found ends the work
 * through Error, so a result with Action::Run has passed every check here.
 */
#include "apps/shell/options.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <exception>

#include "platform/core/settings.h"

// The only file that includes the command-line parser: it is slow to compile.

namespace shell {
namespace {

constexpr const char* kDescription =
    "Boots the coin-pusher game from its content folder and runs it.\n"
    "Exit codes: 0 normal end, 1 bad command line, 2 bad content, settings, scene or data root,\n"
    "3 internal error, 4 the game's scripts did not start (their errors are on stderr),\n"
    "130 ended by SIGINT, 143 ended by SIGTERM.";

// Starts from a new CommandLine, so options filled in before the problem was found are not handed
// back with the error.
CommandLine Error(std::string message) {
  CommandLine result;
  result.action = CommandLine::Action::Error;
  result.message = std::move(message);
  return result;
}

// The assignment's shape is a command-line matter: try it on an empty tree so that a missing
// '=' or an empty key segment is reported now, with the flag named, instead of after the
// content has been read.
std::optional<std::string> CheckAssignment(const std::string& assignment) {
  try {
    engine::Settings probe = engine::Settings::FromJson(nlohmann::json::object(), "--set");
    // Only the exception matters here; the probe tree is thrown away, and the same text is
    // returned later in the options to be applied to the real settings.
    probe.Override(assignment);
  } catch (const engine::SettingsError& e) {
    return e.what();
  }
  return std::nullopt;
}

// A frame count: digits only, within the 64-bit range (a larger count is refused rather than
// cut down to the largest one).
std::optional<std::int64_t> ParseFrameCount(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters: "12x" stops at the x. Empty text and
  // 9223372036854775808 set the error instead. A leading minus does parse, so "-5" comes back as
  // -5 and the caller's lower bound has to refuse it.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string VersionLine() {
  return fmt::format("pusher-shell {}", PUSHER_VERSION);
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CLI::App app(kDescription, "pusher-shell");
  // Replaces CLI11's default help flag, which would also answer to -h.
  app.set_help_flag("--help", "Print this help and exit");
  bool version = false;
  app.add_flag("--version", version, "Print the program's version and exit");
  // A stray argument then makes the parse throw, and is reported like any other bad input.
  app.allow_extras(false);

  // Holding places for values that are checked after the parse. The frame count is kept as text so
  // that ParseFrameCount decides what is a valid number.
  std::string content, dataRoot, platform, frames;
  double seconds = 0.0;
  std::int64_t seed = 0;
  std::vector<std::string> overrides;
  CommandLine result;
  // The switches below bind to fields of this reference, so the parser writes them directly into
  // the result that is returned.
  Options& options = result.options;

  auto* contentOpt = app.add_option(
      "--content", content,
      "Packaged content folder with settings.json and scenes (default: the built-in content "
      "installed beside the binary)");
  contentOpt->type_name("DIR");
  auto* dataRootOpt =
      app.add_option("--data-root", dataRoot,
                     "User data root holding the persistent data, preferences and logs (default: "
                     "$XDG_DATA_HOME/pusher-shell or ~/.local/share/pusher-shell)");
  dataRootOpt->type_name("DIR");
  auto* platformOpt = app.add_option(
      "--platform", platform,
      "desktop-player, desktop-editor, android or iphone (overrides the settings file)");
  platformOpt->type_name("NAME");
  app.add_flag("--headless", options.headless, "No window (the default when there is no display)");
  app.add_flag("--window", options.window,
               "Open a window even when DISPLAY and WAYLAND_DISPLAY are unset");
  std::string screenshot;
  auto* screenshotOpt = app.add_option(
      "--screenshot", screenshot,
      "Write the last frame as a PNG file after the run (drawn offscreen when there is no "
      "window)");
  screenshotOpt->type_name("FILE");
  app.add_flag("--fast", options.fast,
               "Virtual time: as fast as the machine allows, but no faster than real time while "
               "the game waits on outside work");
  auto* framesOpt = app.add_option("--frames", frames, "Stop after N frames");
  framesOpt->type_name("N");
  auto* secondsOpt = app.add_option("--seconds", seconds, "Stop after S seconds of game time");
  secondsOpt->type_name("S");
  // One assignment per occurrence, every occurrence kept.
  app.add_option("--set", overrides,
                 "Override a setting; repeatable. The value is read as JSON when it parses, else "
                 "as text")
      ->type_name("key=value")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_flag("--verbose", options.verbose,
               "Every engine log line to stderr, whatever the log switch says");
  app.add_flag("--press-dialogs", options.pressDialogs,
               "Press the OK or update button of each startup dialog one second of game time "
               "after it opens (QA and tests)");

  auto* seedOpt = app.add_option(
      "--seed", seed,
      "Seed of the headless table demo's taps, so that runs with --fast repeat exactly");
  seedOpt->type_name("N");
  app.add_flag("--watch", options.watch,
               "Reload a script between frames when its file changes (desktop-editor runs, which "
               "read plain scripts from the content folder)");
  // Wider than a port on purpose: 70000 must arrive intact to be refused by the range check below,
  // with the allowed range in the message.
  std::int64_t consolePort = 0, attachPort = 0;
  auto* consoleOpt = app.add_option(
      "--console", consolePort,
      "Open a Lua console into the running game on 127.0.0.1:PORT (desktop-editor runs only; "
      "the settings' console.token, when set, must be sent first)");
  consoleOpt->type_name("PORT");
  auto* attachOpt = app.add_option(
      "--attach", attachPort,
      "Attach to the Lua console of a shell running with --console PORT, and run nothing else");
  attachOpt->type_name("PORT");
  std::string emitLuaApi;
  auto* emitOpt = app.add_option(
      "--emit-lua-api", emitLuaApi,
      "Write editor definitions of every class, method and field scripts can use into DIR "
      "(for the Lua language server) and exit");
  emitOpt->type_name("DIR");

  try {
    // CLI11's vector overload takes the arguments last first and consumes them from the back, so
    // the order is turned round here. Without this, "--frames 10" would be read as "10" followed
    // by "--frames".
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(std::move(reversed));
  } catch (const CLI::CallForHelp&) {
    result.action = CommandLine::Action::Help;
    result.message = app.help();
    return result;
  } catch (const CLI::ParseError& e) {
    return Error(e.what());
  } catch (const std::exception& e) {
    return Error(fmt::format("cannot read the command line: {}", e.what()));
  }

  // Comes after the parse but before the value checks: "--version --frames 0" prints the version,
  // while "--version" with an unknown flag is still an error.
  if (version) {
    result.action = CommandLine::Action::Version;
    result.message = VersionLine() + "\n";
    return result;
  }
  // The count tells a flag that was given from one left out. The value cannot, because 0 is both
  // the local's starting value and a valid port here.
  if (consoleOpt->count() > 0) {
    if (consolePort < 0 || consolePort > 65535) {
      return Error("--console: the port must be a number from 0 to 65535");
    }
    options.console = static_cast<std::uint16_t>(consolePort);
  }
  if (attachOpt->count() > 0) {
    // Starts at 1, unlike --console: 0 can ask for a free port when opening a console, but names
    // no port to connect to.
    if (attachPort < 1 || attachPort > 65535) {
      return Error("--attach: the port must be a number from 1 to 65535");
    }
    options.attach = static_cast<std::uint16_t>(attachPort);
  }
  if (emitOpt->count() > 0) {
    // An empty path in the options means the flag was not given, so an empty name is refused here
    // instead of being silently ignored. The same holds for the content folder, the data root and
    // the screenshot file.
    if (emitLuaApi.empty()) return Error("--emit-lua-api: the folder name is empty");
    options.emitLuaApi = emitLuaApi;
  }
  if (contentOpt->count() > 0) {
    if (content.empty()) return Error("--content: the folder name is empty");
    options.contentDir = content;
  }
  if (dataRootOpt->count() > 0) {
    if (dataRoot.empty()) return Error("--data-root: the folder name is empty");
    options.dataRoot = dataRoot;
  }
  if (platformOpt->count() > 0) {
    options.platform = engine::ParsePlatform(platform);
    // ParsePlatform's empty result marks an unknown name. It must not go through, since an empty
    // platform in the options means that the settings file decides.
    if (!options.platform) {
      return Error(fmt::format(
          "--platform: unknown platform '{}' (use desktop-player, desktop-editor, android or "
          "iphone)",
          platform));
    }
  }
  if (options.window && options.headless) {
    return Error("--window and --headless cannot be used together");
  }
  if (screenshotOpt->count() > 0) {
    if (screenshot.empty()) return Error("--screenshot: the file name is empty");
    options.screenshot = screenshot;
  }
  if (framesOpt->count() > 0) {
    const std::optional<std::int64_t> count = ParseFrameCount(frames);
    // Zero and negative counts parse as numbers and are turned away here, so a frame limit that is
    // set is at least 1.
    if (!count || *count < 1) {
      return Error(
          fmt::format("--frames: {} is not a frame count from 1 to 9223372036854775807", frames));
    }
    options.frames = *count;
  }
  if (secondsOpt->count() > 0) {
    // The finite check is needed besides the comparison: infinity is above 0, and NaN compares
    // false with everything, so both would pass "seconds <= 0.0".
    if (!std::isfinite(seconds) || seconds <= 0.0) {
      return Error("--seconds: the time must be a number of seconds above 0");
    }
    options.seconds = seconds;
  }
  if (seedOpt->count() > 0) {
    // The upper bound is the largest 32-bit value, so the cast below keeps the seed as typed;
    // 4294967296 would otherwise wrap to 0.
    if (seed < 0 || seed > 0xffffffffLL) {
      return Error(fmt::format("--seed: {} is not a seed from 0 to 4294967295", seed));
    }
    options.seed = static_cast<std::uint32_t>(seed);
  }
  // Checked in command-line order, so with several bad assignments the first one is reported.
  for (const std::string& assignment : overrides) {
    if (auto problem = CheckAssignment(assignment)) return Error(*problem);
  }
  // Moved only now, because the loop above still reads the list.
  options.overrides = std::move(overrides);
  return result;
}

}  // namespace shell
