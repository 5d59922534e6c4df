#pragma once

// The game server's version check answered from memory, as the development server computes it
// from its configuration, for tests that need the answer and not a socket: the answer reaches
// the game on the frame after the request.
//
//   auto transport = std::make_shared<engine::MemoryHttpTransport>();
//   transport->SetHandler(boot_testing::VersionCheckHandler(config));
//   engine->SetService(std::make_shared<engine::HttpClient>(*engine, transport));
//   AppConst::HTTP_SERVER_IP = boot_testing::kGameServer;
//
// Only the configuration's versions, root and fixed answer are honoured; its faults are what
// the tests against the real server are for. Every other path is answered 404.

#include <optional>
#include <string>

#include "apps/devserver/config.h"
#include "platform/net/memory_http_transport.h"

namespace boot_testing {

inline constexpr const char* kGameServer = "http://game.test/";

// The value of one field of a URL-encoded form body ("a=1&b=x+y").
std::optional<std::string> FormField(const std::string& body, const std::string& name);

engine::MemoryHttpTransport::Handler VersionCheckHandler(devserver::Config config);

}  // namespace boot_testing
