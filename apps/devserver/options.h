#pragma once

// The command line of pusher-devserver, and how it combines with the config file.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "apps/devserver/config.h"

namespace devserver {

struct Options {
  std::string configPath;           // --config; empty: built-in defaults
  std::string root;                 // --root; overrides the config's "root"
  std::string analyticsFile;        // --analytics-file; overrides services.analyticsFile
  int port = 8000;                  // --port (the shell's default game server); 0: a free port
  std::optional<std::string> base;  // --base; overrides the config's "base"
  std::vector<std::string> faults;  // --fault, each added to the config's faults
  int gamePort = -1;                // --game-port; -1: no game-protocol endpoint; 0: a free port
  std::vector<std::string> pushes;  // --push MSGID:TEXT, sent to every game-protocol client
};

// Exit codes, as the shell's.
inline constexpr int kExitUsage = 1;     // a bad command line
inline constexpr int kExitInput = 2;     // an unusable config file, root or port
inline constexpr int kExitInternal = 3;  // anything else

struct ParsedOptions {
  std::optional<Options> options;  // nullopt: stop with exitCode (after --help or an error)
  int exitCode = 0;
};

// Parses argv and checks the --fault and --base values. --help and --version are written to
// `out`, errors to `err`; every error gives kExitUsage.
ParsedOptions ParseOptions(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// The config the options describe: the file (if any) with --root, --base and --fault applied.
// Throws ConfigError.
Config BuildConfig(const Options& options);

}  // namespace devserver
