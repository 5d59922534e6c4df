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
  int port = 8080;                  // --port; 0: a free port chosen by the system
  std::optional<std::string> base;  // --base; overrides the config's "base"
  std::vector<std::string> faults;  // --fault, each added to the config's faults
};

struct ParsedOptions {
  std::optional<Options> options;  // nullopt: stop with exitCode (after --help or an error)
  int exitCode = 0;
};

// Parses argv. --help is written to `out`, errors to `err`.
ParsedOptions ParseOptions(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// The config the options describe: the file (if any) with --root, --base and --fault applied.
// Throws ConfigError.
Config BuildConfig(const Options& options);

}  // namespace devserver
