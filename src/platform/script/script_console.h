#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Engine;
class LuaState;

// A debugging door into the running game: a line-based TCP console on 127.0.0.1 that runs each
// line it receives as Lua in the game's state, between frames, and answers with the results or
// the error and its traceback.
//
// Protocol (any line-oriented client works, `pusher-shell --attach` is the shell's own):
// - on connect the console sends "token: " when a token is configured; the first line must then
//   be the token, else the console answers "console: wrong token" and closes. Without a token,
//   or after the right one, it sends a greeting line and the prompt "> ";
// - each line is run as `return <line>` when that compiles (so "1 + 2" shows 3), else as
//   `<line>`; the answer is the results as text, separated by tabs (nothing for none), or
//   "error: <message>" with the traceback, then the prompt "> " again;
// - a line longer than kMaxLine or more than kMaxClients at once are refused with a message
//   and the connection is closed.
// It only listens on the loopback address; a port that is taken is a clear error. Sockets are
// non-blocking and polled at the start of each frame on the main thread, so the Lua state is
// only touched there. The token is never logged.
class ScriptConsole {
 public:
  static constexpr std::size_t kMaxLine = 64 * 1024;
  static constexpr std::size_t kMaxClients = 4;

  // Listens on 127.0.0.1:port (0: a free port, see port()). Throws std::runtime_error with the
  // cause when it cannot listen.
  ScriptConsole(Engine& engine, std::function<LuaState*()> state, std::uint16_t port,
                std::string token);
  ~ScriptConsole();
  ScriptConsole(const ScriptConsole&) = delete;
  ScriptConsole& operator=(const ScriptConsole&) = delete;

  std::uint16_t port() const { return port_; }
  // What the frame hook runs: accepts, reads and answers complete lines.
  void Poll();

 private:
  struct Client {
    int fd = -1;
    std::string in;
    std::string out;
    bool authorised = false;
    bool closing = false;
  };
  void Accept();
  void Serve(Client& client);
  void Flush(Client& client);
  std::string Run(const std::string& line);
  void Greet(Client& client);

  Engine& engine_;
  std::function<LuaState*()> stateOf_;
  std::string token_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::vector<Client> clients_;
  int hook_ = 0;
};

}  // namespace engine
