#include "apps/shell/signals.h"

namespace shell {
namespace {

// The one piece of process-wide mutable state in the shell: a signal handler can reach nothing
// else. Each flag is written by the handler and read and cleared by the driver's thread between
// frames; volatile sig_atomic_t is the type that is safe to share with a handler.
volatile std::sig_atomic_t gQuit = 0;  // the quitting signal's number
volatile std::sig_atomic_t gSuspend = 0;
volatile std::sig_atomic_t gResume = 0;

extern "C" void RecordSignal(int signal) {
  switch (signal) {
    case SIGINT:
    case SIGTERM:
      gQuit = signal;
      break;
    case SIGTSTP:
      gSuspend = 1;
      break;
    case SIGCONT:
      gResume = 1;
      break;
    default:
      break;
  }
}

void Install(int signal, struct sigaction& previous) {
  struct sigaction action {};
  action.sa_handler = &RecordSignal;
  sigemptyset(&action.sa_mask);
  // Restart interrupted system calls: the driver notices the flags between frames anyway.
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, &previous);
}

// Reads and clears one flag, returning what it held (0: nothing). A signal landing between the
// read and the clear is lost only if it repeats one just read, which asks for the same thing.
std::sig_atomic_t Take(volatile std::sig_atomic_t& flag) {
  const std::sig_atomic_t value = flag;
  if (value != 0) flag = 0;
  return value;
}

}  // namespace

SignalHandlers::SignalHandlers() {
  gQuit = 0;
  gSuspend = 0;
  gResume = 0;
  Install(SIGINT, previousInt_);
  Install(SIGTERM, previousTerm_);
  Install(SIGTSTP, previousTstp_);
  Install(SIGCONT, previousCont_);
}

SignalHandlers::~SignalHandlers() {
  sigaction(SIGCONT, &previousCont_, nullptr);
  sigaction(SIGTSTP, &previousTstp_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
  sigaction(SIGINT, &previousInt_, nullptr);
}

SignalEvents SignalHandlers::TakeEvents() {
  SignalEvents events;
  // One read gives both the quit and its signal, so that a signal landing in between cannot
  // leave a quit without the signal that asked it.
  events.quitSignal = static_cast<int>(Take(gQuit));
  events.quit = events.quitSignal != 0;
  events.suspend = Take(gSuspend) != 0;
  events.resume = Take(gResume) != 0;
  return events;
}

}  // namespace shell
