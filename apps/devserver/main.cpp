// pusher-devserver: serves the game's version check and content on 127.0.0.1 until SIGINT or
// SIGTERM.

#include <csignal>
#include <iostream>

#include "apps/devserver/options.h"
#include "apps/devserver/server.h"

int main(int argc, char** argv) {
  const devserver::ParsedOptions parsed = devserver::ParseOptions(argc, argv, std::cout, std::cerr);
  if (!parsed.options) return parsed.exitCode;

  // SIGINT and SIGTERM are blocked before any thread starts, so every server thread inherits the
  // mask and the main thread alone takes them with sigwait: no handler and no shared flag.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    devserver::DevServer server(devserver::BuildConfig(*parsed.options), std::cerr);
    server.Start(parsed.options->port);
    std::cout << "listening on "
              << "http://127.0.0.1:" << server.port() << "/" << std::endl;
    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::cerr << "stopping (signal " << signal << ")\n";
    server.Stop();
  } catch (const std::exception& error) {
    std::cerr << "pusher-devserver: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
