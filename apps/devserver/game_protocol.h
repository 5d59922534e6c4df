#pragma once

// The dev server's game-protocol endpoint: a TCP listener on 127.0.0.1 that speaks the game's
// socket framing (a 16-bit little-endian length of what follows, a 16-bit little-endian message
// id, the body). For every client it first sends the scripted pushes, in order, then echoes
// every frame it receives, unchanged. A frame whose length is below 2 ends that client's
// connection. Each connection and frame is logged on one line.

#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace devserver {

struct GamePush {
  std::uint16_t msgid = 0;
  std::string body;
};

// Parses "MSGID:TEXT" (MSGID 0 to 65535); throws ConfigError.
GamePush ParsePushArgument(const std::string& argument);

class GameProtocolServer {
 public:
  GameProtocolServer(std::vector<GamePush> pushes, std::ostream& log);
  ~GameProtocolServer();
  GameProtocolServer(const GameProtocolServer&) = delete;
  GameProtocolServer& operator=(const GameProtocolServer&) = delete;

  // Listens on 127.0.0.1:port (0: a free port) and serves on a thread of its own. Throws
  // BindError when the port cannot be had.
  void Start(int port);
  void Stop();
  int port() const { return port_; }
  // Frames echoed so far, over every connection.
  std::size_t framesEchoed() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace devserver
