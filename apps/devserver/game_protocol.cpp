#include "apps/devserver/game_protocol.h"

#include <array>
#include <asio/buffer.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <charconv>
#include <deque>

#include "apps/devserver/config.h"
#include "apps/devserver/server.h"

namespace devserver {
namespace {

std::string Frame(std::uint16_t msgid, const std::string& body) {
  const std::size_t length = 2 + body.size();
  std::string out;
  out.push_back(static_cast<char>(length & 0xff));
  out.push_back(static_cast<char>((length >> 8) & 0xff));
  out.push_back(static_cast<char>(msgid & 0xff));
  out.push_back(static_cast<char>(msgid >> 8));
  out += body;
  return out;
}

}  // namespace

GamePush ParsePushArgument(const std::string& argument) {
  const std::size_t colon = argument.find(':');
  if (colon == std::string::npos) {
    throw ConfigError("--push: '" + argument + "' is not MSGID:TEXT");
  }
  unsigned value = 0;
  const char* first = argument.data();
  const char* last = argument.data() + colon;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last || colon == 0 || value > 0xffff) {
    throw ConfigError("--push: the message id of '" + argument + "' is not 0 to 65535");
  }
  std::string body = argument.substr(colon + 1);
  if (body.size() > 0xffff - 2) throw ConfigError("--push: the text is too long for one frame");
  return GamePush{static_cast<std::uint16_t>(value), std::move(body)};
}

struct GameProtocolServer::State {
  State(std::vector<GamePush> p, std::ostream& l) : acceptor(io), pushes(std::move(p)), log(l) {}

  void Log(const std::string& line) {
    std::lock_guard lock(logMutex);
    log << "game: " << line << "\n" << std::flush;
  }

  struct Client : std::enable_shared_from_this<Client> {
    Client(State& s, asio::ip::tcp::socket sock) : state(s), socket(std::move(sock)) {}

    void Begin() {
      for (const GamePush& push : state.pushes) Write(Frame(push.msgid, push.body));
      Read();
    }
    void Read() {
      socket.async_read_some(asio::buffer(chunk), [self = shared_from_this()](
                                                      const asio::error_code& ec, std::size_t n) {
        if (ec) {
          self->state.Log(ec == asio::error::eof ? "client closed"
                                                 : "client lost: " + ec.message());
          return;
        }
        self->pending.append(self->chunk.data(), n);
        while (self->pending.size() >= 2) {
          const std::size_t length = static_cast<std::uint8_t>(self->pending[0]) |
                                     (static_cast<std::uint8_t>(self->pending[1]) << 8);
          if (length < 2) {
            self->state.Log("bad frame length " + std::to_string(length) + ": closing");
            asio::error_code ignored;
            self->socket.close(ignored);
            return;
          }
          if (self->pending.size() < 2 + length) break;
          const std::uint16_t msgid =
              static_cast<std::uint16_t>(static_cast<std::uint8_t>(self->pending[2]) |
                                         (static_cast<std::uint8_t>(self->pending[3]) << 8));
          self->state.Log("echo msgid " + std::to_string(msgid) + ", " +
                          std::to_string(length - 2) + "B");
          self->Write(self->pending.substr(0, 2 + length));
          self->pending.erase(0, 2 + length);
          ++self->state.echoed;
        }
        self->Read();
      });
    }
    void Write(std::string frame) {
      writes.push_back(std::move(frame));
      if (writes.size() == 1) WriteNext();
    }
    void WriteNext() {
      asio::async_write(socket, asio::buffer(writes.front()),
                        [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                          if (ec) return;
                          self->writes.pop_front();
                          if (!self->writes.empty()) self->WriteNext();
                        });
    }

    State& state;
    asio::ip::tcp::socket socket;
    std::array<char, 8192> chunk{};
    std::string pending;
    std::deque<std::string> writes;
  };

  void Accept() {
    acceptor.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
      if (ec) return;  // stopped
      Log("client connected");
      std::make_shared<Client>(*this, std::move(socket))->Begin();
      Accept();
    });
  }

  asio::io_context io;
  asio::ip::tcp::acceptor acceptor;
  std::vector<GamePush> pushes;
  std::ostream& log;
  std::mutex logMutex;
  std::atomic<std::size_t> echoed{0};
};

GameProtocolServer::GameProtocolServer(std::vector<GamePush> pushes, std::ostream& log)
    : state_(std::make_shared<State>(std::move(pushes), log)) {}

GameProtocolServer::~GameProtocolServer() {
  Stop();
}

void GameProtocolServer::Start(int port) {
  asio::error_code ec;
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"),
                                         static_cast<std::uint16_t>(port));
  state_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) state_->acceptor.bind(endpoint, ec);
  if (!ec) state_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    throw BindError("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
  }
  port_ = state_->acceptor.local_endpoint().port();
  state_->Accept();
  thread_ = std::thread([state = state_] { state->io.run(); });
}

void GameProtocolServer::Stop() {
  if (!thread_.joinable()) return;
  state_->io.stop();
  thread_.join();
  asio::error_code ignored;
  state_->acceptor.close(ignored);
}

std::size_t GameProtocolServer::framesEchoed() const {
  return state_->echoed;
}

}  // namespace devserver
