#include "platform/script/script_console.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/script/lua_api.h"
#include "platform/script/lua_state.h"
#include "platform/script/stack_guard.h"

#define ENGINE_LOG_DOMAIN "script"

namespace engine {

namespace {

constexpr std::string_view kPrompt = "> ";

void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
}

// Compares without stopping at the first difference, so the time taken tells nothing.
bool SameSecret(std::string_view a, std::string_view b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
  }
  return diff == 0;
}

}  // namespace

ScriptConsole::ScriptConsole(Engine& engine, std::function<LuaState*()> state, std::uint16_t port,
                             std::string token)
    : engine_(engine), stateOf_(std::move(state)), token_(std::move(token)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) {
    throw std::runtime_error(
        fmt::format("console: cannot make a socket: {}", std::strerror(errno)));
  }
  const int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never another interface
  if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener_, 4) != 0) {
    const std::string why = std::strerror(errno);
    close(listener_);
    throw std::runtime_error(fmt::format("console: cannot listen on 127.0.0.1:{}: {}", port, why));
  }
  socklen_t len = sizeof addr;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  SetNonBlocking(listener_);
  hook_ = engine_.AddHook(FramePhase::Input, [this] { Poll(); });
  engine_.log().Info(ENGINE_LOG_DOMAIN, "console listening on 127.0.0.1:{}{}", port_,
                     token_.empty() ? "" : " (a token is required)");
}

ScriptConsole::~ScriptConsole() {
  engine_.RemoveHook(hook_);
  for (Client& c : clients_) close(c.fd);
  close(listener_);
}

void ScriptConsole::Poll() {
  Accept();
  for (Client& c : clients_) {
    Serve(c);
    Flush(c);
  }
  clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                [](const Client& c) {
                                  if (c.closing && c.out.empty()) close(c.fd);
                                  return c.closing && c.out.empty();
                                }),
                 clients_.end());
}

void ScriptConsole::Accept() {
  while (true) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    Client c;
    c.fd = fd;
    if (clients_.size() >= kMaxClients) {
      c.out = fmt::format("console: {} clients are attached already\n", kMaxClients);
      c.closing = true;
      Flush(c);
      close(fd);
      continue;
    }
    Greet(c);
    clients_.push_back(std::move(c));
  }
}

void ScriptConsole::Greet(Client& c) {
  if (!token_.empty() && !c.authorised) {
    c.out += "token: ";
    return;
  }
  c.authorised = true;
  c.out +=
      fmt::format("pusher-shell console: Lua lines run in the game between frames\n{}", kPrompt);
}

void ScriptConsole::Serve(Client& c) {
  char buffer[4096];
  while (!c.closing) {
    const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
    if (n == 0) {
      c.closing = true;  // the client left
      c.out.clear();
      break;
    }
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        c.closing = true;
        c.out.clear();
      }
      break;
    }
    c.in.append(buffer, static_cast<std::size_t>(n));
    if (c.in.size() > kMaxLine && c.in.find('\n') == std::string::npos) {
      c.out += fmt::format("console: a line is limited to {} bytes\n", kMaxLine);
      c.closing = true;
      break;
    }
  }
  std::size_t end;
  while (!c.closing && (end = c.in.find('\n')) != std::string::npos) {
    if (end > kMaxLine) {
      c.out += fmt::format("console: a line is limited to {} bytes\n", kMaxLine);
      c.closing = true;
      break;
    }
    std::string line = c.in.substr(0, end);
    c.in.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!c.authorised) {
      if (!SameSecret(line, token_)) {
        engine_.log().Warning(ENGINE_LOG_DOMAIN, "console: a client sent a wrong token");
        c.out += "console: wrong token\n";
        c.closing = true;
        break;
      }
      c.authorised = true;
      Greet(c);
      continue;
    }
    if (!line.empty()) c.out += Run(line);
    c.out += kPrompt;
  }
}

void ScriptConsole::Flush(Client& c) {
  while (!c.out.empty()) {
    const ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // the rest next frame
      c.out.clear();
      c.closing = true;
      return;
    }
    c.out.erase(0, static_cast<std::size_t>(n));
  }
}

std::string ScriptConsole::Run(const std::string& line) {
  LuaState* state = stateOf_ ? stateOf_() : nullptr;
  if (!state) return "error: the game has no Lua state yet\n";
  lua_State* L = state->L();
  StackGuard guard(L);
  const int base = lua_gettop(L);
  state->PushTraceback();
  // As an expression first; through select so that a call in it is not a tail call and an
  // error keeps its position ("console:1: ...").
  const std::string asExpression = "return select(1, " + line + "\n)";
  if (luaL_loadbuffer(L, asExpression.data(), asExpression.size(), "=console") != 0) {
    lua_pop(L, 1);
    if (luaL_loadbuffer(L, line.data(), line.size(), "=console") != 0) {
      std::string error = fmt::format("error: {}\n", lua_tostring(L, -1));
      lua_settop(L, base);
      return error;
    }
  }
  std::string out;
  if (lua_pcall(L, 0, LUA_MULTRET, base + 1) != 0) {
    out = fmt::format("error: {}\n",
                      lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)");
  } else {
    const int results = lua_gettop(L) - base - 1;
    for (int i = 1; i <= results; ++i) {
      lua_getglobal(L, "tostring");
      lua_pushvalue(L, base + 1 + i);
      const char* text = lua_pcall(L, 1, 1, 0) == 0 ? lua_tostring(L, -1) : nullptr;
      if (i > 1) out += '\t';
      out += text ? text : "(no text)";
      lua_pop(L, 1);
    }
    if (results > 0) out += '\n';
  }
  lua_settop(L, base);
  return out;
}

}  // namespace engine
