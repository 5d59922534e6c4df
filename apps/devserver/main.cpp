// pusher-devserver: serves the game's version check and content on 127.0.0.1 until SIGINT or
// SIGTERM. Exit codes as the shell's: 0 stopped, 1 bad command line, 2 unusable config file,
// root or port, 3 internal error.

#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "apps/devserver/game_protocol.h"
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
    const devserver::Config config = devserver::BuildConfig(*parsed.options);
    if (config.root.empty()) {
      std::cerr << "pusher-devserver: no static root: give --root DIR or \"root\" in the config\n"
                << "Run with --help for more information.\n";
      return devserver::kExitUsage;
    }
    devserver::DevServer server(config, std::cerr);
    server.Start(parsed.options->port);
    std::unique_ptr<devserver::GameProtocolServer> game;
    if (parsed.options->gamePort >= 0) {
      std::vector<devserver::GamePush> pushes;
      for (const std::string& push : parsed.options->pushes) {
        pushes.push_back(devserver::ParsePushArgument(push));
      }
      game = std::make_unique<devserver::GameProtocolServer>(std::move(pushes), std::cerr);
      game->Start(parsed.options->gamePort);
      std::cout << "game protocol on 127.0.0.1:" << game->port() << std::endl;
    }
    std::cout << "listening on "
              << "http://127.0.0.1:" << server.port() << "/" << std::endl;
    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::cerr << "stopping (signal " << signal << ")\n";
    if (game) game->Stop();
    server.Stop();
  } catch (const devserver::ConfigError& error) {
    std::cerr << "pusher-devserver: " << error.what() << "\n";
    return devserver::kExitInput;
  } catch (const devserver::BindError& error) {
    std::cerr << "pusher-devserver: " << error.what() << "\n";
    return devserver::kExitInput;
  } catch (const std::exception& error) {
    std::cerr << "pusher-devserver: internal error: " << error.what() << "\n";
    return devserver::kExitInternal;
  }
  return 0;
}
