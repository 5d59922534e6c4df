#pragma once

// The pusher-shell program: reads the command line and the content, boots the engine on the
// first scene of the build list, drives frames until a stop rule holds, then shuts down and
// prints one summary line on stdout.

#include <ostream>

#include "apps/shell/options.h"

namespace shell {

// The process exit codes (README.md, "Exit codes").
inline constexpr int kExitOk = 0;
inline constexpr int kExitBadCommandLine = 1;
inline constexpr int kExitBadContent = 2;
// Something failed that is neither the command line's nor the content's fault.
inline constexpr int kExitInternalError = 3;
// The startup reached the scripts and they did not start: Main.lua or its MainFunc failed.
inline constexpr int kExitScriptsFailed = 4;
// The run was ended by SIGINT / SIGTERM (128 + the signal's number, as shells report it).
inline constexpr int kExitInterrupted = 130;
inline constexpr int kExitTerminated = 143;

// The whole program; main() returns what this returns.
int Main(int argc, char** argv);

// One run with parsed options. The summary line goes to `out`; problems go to `err` as
// "pusher-shell: <message>" lines; error lines of the engine log go to the process's stderr.
// Returns kExitOk, kExitBadCommandLine (a screenshot into a folder that does not exist),
// kExitBadContent (also for a data root that cannot be used or is locked by another shell),
// kExitInternalError (the screenshot could not be drawn or written), kExitScriptsFailed, or
// kExitInterrupted / kExitTerminated when SIGINT / SIGTERM ended the run. Catches the process
// signals of signals.h from the first scene load to the end of the frames.
int Run(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace shell
