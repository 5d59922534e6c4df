// The console on 127.0.0.1: a client's lines run in the state between frames, the answers carry
// the results or the error with its traceback, and a configured token is required first.

#include "platform/script/script_console.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "binder_fixture.h"
#include "platform/core/engine.h"

namespace engine::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A blocking client with a bounded wait for every answer.
class ConsoleClient {
 public:
  explicit ConsoleClient(std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    timeval limit{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~ConsoleClient() { close(fd_); }
  ConsoleClient(const ConsoleClient&) = delete;
  ConsoleClient& operator=(const ConsoleClient&) = delete;
  bool connected() const { return connected_; }
  void Send(const std::string& text) {
    ASSERT_EQ(send(fd_, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  }
  // Everything up to and with the next prompt ("> " or "token: "), or up to the end when the
  // console closes; nullopt after the wait.
  std::optional<std::string> Answer() {
    std::string got;
    char buffer[4096];
    while (!EndsWith(got, "> ") && !EndsWith(got, "token: ")) {
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n == 0) {
        closed_ = true;
        return got;
      }
      if (n < 0) return std::nullopt;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  bool closed() const { return closed_; }

 private:
  static bool EndsWith(const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
  }
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
};

class ScriptConsoleTest : public ScriptFixture {
 protected:
  void Open(std::string token) {
    console.emplace(
        *engine, [this] { return lua.get(); }, 0, std::move(token));
    ASSERT_NE(console->port(), 0);
  }
  std::string Ask(ConsoleClient& client, const std::string& line) {
    client.Send(line + "\n");
    engine->Step(0.02);
    return client.Answer().value_or("(no answer)");
  }
  std::optional<ScriptConsole> console;
};

TEST_F(ScriptConsoleTest, LinesRunInTheStateBetweenFramesWithResultsOrTracebacks) {
  Open("");
  Run("counter = 41");
  ConsoleClient client(console->port());
  ASSERT_TRUE(client.connected());
  engine->Step(0.02);
  EXPECT_THAT(client.Answer().value_or(""), HasSubstr("console"));
  struct Case {
    const char* line;
    const char* answer;  // the start of the answer
  } cases[] = {
      {"counter + 1", "42\n> "},                    // an expression shows its value
      {"counter = counter + 1", "> "},              // a statement shows nothing
      {"counter, 'two', nil", "42\ttwo\tnil\n> "},  // several results, tab-separated
      {"  ", "> "},
      {"error('refused')", "error: console:1: refused\nstack traceback:"},
      {"local x = ", "error: console:1: unexpected symbol near '<eof>'\n> "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_THAT(Ask(client, c.line), StartsWith(c.answer));
  }
  // The state goes on after an error, and what the console ran is the game's own state.
  Run("assert(counter == 42)");
  EXPECT_EQ(Ask(client, "counter"), "42\n> ");
}

TEST_F(ScriptConsoleTest, ATokenMustComeFirst) {
  Open("s3cret");
  {
    ConsoleClient wrong(console->port());
    engine->Step(0.02);
    EXPECT_EQ(wrong.Answer(), "token: ");
    EXPECT_EQ(Ask(wrong, "counter = 1"), "console: wrong token\n");
    EXPECT_TRUE(wrong.closed());
    Run("assert(counter == nil)");
  }
  ConsoleClient right(console->port());
  engine->Step(0.02);
  EXPECT_EQ(right.Answer(), "token: ");
  EXPECT_THAT(Ask(right, "s3cret"), HasSubstr("console"));
  EXPECT_EQ(Ask(right, "1 + 1"), "2\n> ");
  for (const std::string& line : infos) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
}

TEST_F(ScriptConsoleTest, OverlongLinesAndATakenPortAreRefused) {
  Open("");
  ConsoleClient client(console->port());
  engine->Step(0.02);
  client.Answer();
  EXPECT_EQ(Ask(client, std::string(ScriptConsole::kMaxLine + 10, 'x')),
            "console: a line is limited to 65536 bytes\n");
  try {
    ScriptConsole second(
        *engine, [this] { return lua.get(); }, console->port(), "");
    FAIL() << "a second console on the same port";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("cannot listen on 127.0.0.1:"));
  }
}

}  // namespace
}  // namespace engine::testing
