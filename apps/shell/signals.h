#pragma once

// The process signals the frame driver reacts to, caught for as long as a SignalHandlers lives.
//
// The handlers only record that a signal arrived; the driver takes the record between frames
// (TakeEvents), so no engine code ever runs inside a handler:
//   SIGINT, SIGTERM  -> quit: the game's quit events run, then the run ends (and the program
//                       exits with 128 + the signal's number, as a shell reports a process
//                       the signal ended)
//   SIGTSTP          -> suspend: the game is paused and loses focus, then the process stops
//   SIGCONT          -> resume: the game gets focus back and is unpaused
// The record is process-wide (a signal is), so only one SignalHandlers should exist at a time.

#include <csignal>

namespace shell {

struct SignalEvents {
  bool quit = false;
  // The signal that asked the quit (SIGINT or SIGTERM; the later one when both came), 0 when
  // none did.
  int quitSignal = 0;
  bool suspend = false;
  bool resume = false;
  bool any() const { return quit || suspend || resume; }
};

class SignalHandlers {
 public:
  // Installs the handlers (the earlier ones are kept for the destructor) and clears the record.
  SignalHandlers();
  // Restores the handlers that were there before.
  ~SignalHandlers();
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;

  // The signals recorded since the last call; the record is cleared.
  SignalEvents TakeEvents();

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
  struct sigaction previousTstp_ {};
  struct sigaction previousCont_ {};
};

}  // namespace shell
