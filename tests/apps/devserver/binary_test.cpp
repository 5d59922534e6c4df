// Runs the built pusher-devserver program, started directly (no shell) with pipes for its output.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "test_server.h"

// Starts the server program as a separate process and checks what shows from outside: the line it
// prints, its answers over HTTP, its exit codes and its stderr. Child holds the process id and the
// read ends of two pipes. Where a test needs stdout it reads it first, then waits for the exit and
// then drains stderr, because draining blocks until the program has closed its end. Port 0 lets
// the system pick a free port, which the tests take from the printed line. The variable below
// hands the parent's environment on to the program.
extern char** environ;

namespace devserver {
namespace {

using ::testing::HasSubstr;

// A started program with its stdout and stderr on pipes; killed and reaped if still running.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    std::array<int, 2> out{-1, -1}, err{-1, -1};
    if (::pipe(out.data()) != 0 || ::pipe(err.data()) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the new process in the order they are added: the write ends become its
    // stdout and stderr, then the read ends, which belong to the parent, are closed there.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    // Filled completely before pointers are taken from it: argv points into these strings, and
    // growing the vector later could move them. By convention the first entry is the program
    // itself.
    std::vector<std::string> storage = {PUSHER_DEVSERVER_BINARY};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    // The argument list has no count, so a null pointer must end it.
    argv.push_back(nullptr);
    // Returns 0 or an error number rather than setting errno. The path is used as given, without a
    // search through PATH.
    const int spawned =
        posix_spawn(&pid_, storage[0].c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's copies of the write ends are closed straight after this. While one stayed open
    // the pipes would never report end of file: ReadAllOut would run to its timeout and DrainErr
    // would block.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    // The id is unspecified after a failed spawn, so it is reset to keep the destructor from
    // signalling some unrelated process.
    if (spawned != 0) pid_ = -1;
  }
  // SIGKILL cannot be caught, so the blocking Wait that follows comes to an end. A child that
  // WaitFor has already reaped has pid_ -1 and is skipped, as its id may belong to another process
  // by then.
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }
  // A copy would close the same descriptors and reap the same process a second time.
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // False after a failed pipe or spawn, and also once WaitFor has reaped the process.
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Reads stdout until it holds a full line, for at most `timeout`.
  std::string ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Text kept from earlier reads counts, and the line is not consumed: a second call returns the
    // same first line without reading.
    while (out_text_.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd fd{out_, POLLIN, 0};
      // Nothing arrived in the time left, or the wait was interrupted; the loop works out the
      // remaining time again and stops at the deadline.
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      out_text_.append(buffer, static_cast<std::size_t>(n));
    }
    // Without a newline, find gives npos and the whole partial text is returned, so a failed match
    // can show what did arrive.
    return out_text_.substr(0, out_text_.find('\n'));
  }

  // Reads stdout until the program closes it, for at most `timeout`.
  std::string ReadAllOut(std::chrono::milliseconds timeout) {
    // One deadline covers all the reads together, so output that trickles in cannot extend the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd fd{out_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      out_text_.append(buffer, static_cast<std::size_t>(n));
    }
    // Includes what ReadLine took from the pipe before; after a timeout it is the part received so
    // far.
    return out_text_;
  }

  // Waits for the exit, at most `timeout`; returns the exit code, 128+signal, or -1 on timeout.
  int WaitFor(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // waitpid has no timeout of its own, so it is asked without blocking every 20 ms. It returns
      // 0 while the child still runs.
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        // A normal exit gives its own code; death by SIGKILL (9) gives 128 + 9 = 137, as a shell
        // reports it.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // pid_ is kept, so the destructor still kills and reaps the program.
    return -1;
  }

  // Everything left on stderr (call after the exit).
  std::string DrainErr() {
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(err_, buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

 private:
  void Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  // Collects stdout over all the reads; ReadLine and ReadAllOut share it.
  std::string out_text_;
};

TEST(DevServerBinary, ServesOnThePrintedPortAndStopsOnSigterm) {
  testing::TempDir dir;
  dir.Write("root/hello.txt", "hello from the root");
  Child child({"--port", "0", "--root", (dir.path() / "root").string()});
  ASSERT_TRUE(child.started());

  const std::string line = child.ReadLine(std::chrono::seconds(10));
  std::smatch match;
  ASSERT_TRUE(
      std::regex_match(line, match, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/)")))
      << "first line: " << line;
  const int port = std::stoi(match[1]);

  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(2);
  client.set_read_timeout(5);
  const auto res = client.Get("/hello.txt");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "hello from the root");

  // Exit code 0 shows that the program handled the signal and finished by itself; dying from it
  // would give 128 + 15 = 143.
  ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
  EXPECT_EQ(child.WaitFor(std::chrono::seconds(10)), 0);
  // The request is logged on stderr with its status and body size: "hello from the root" is 19
  // bytes.
  EXPECT_THAT(child.DrainErr(), HasSubstr("GET /hello.txt 200 19B"));
}

TEST(DevServerBinary, HelpDocumentsFlagsAndConfig) {
  Child child({"--help"});
  ASSERT_TRUE(child.started());
  const std::string help = child.ReadAllOut(std::chrono::seconds(10));
  EXPECT_EQ(child.WaitFor(std::chrono::seconds(10)), 0);
  for (const char* text : {"--config", "--root", "--port", "--base", "--fault", "\"versions\"",
                           "\"resources\"", "\"faults\"", "dropAfterBytes", "ignoreRange",
                           "versionAnswer", "failFirst", "delayMs", "\"store\"", "1001"}) {
    EXPECT_THAT(help, HasSubstr(text));
  }
}

// Exit codes as the shell's: 1 for the command line, 2 for a config, root or port it cannot use.
TEST(DevServerBinary, RefusalsExitWithTheirCodeAndAMessage) {
  testing::TempDir dir;
  dir.Write("bad.json", R"({"faults": [{"path": "*", "delayMs": "long"}]})");
  const std::string root = dir.path().string();
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"--config", (dir.path() / "bad.json").string(), "--root", root, "--port", "0"},
       2,
       "faults[0].delayMs: expected an integer"},
      {{"--root", (dir.path() / "missing").string(), "--port", "0"}, 2, "is not a folder"},
      {{"--bogus"}, 1, "--bogus"},
      {{"--port", "x", "--root", root}, 1, "--port"},
      {{"--root", root, "--fault", "path=*,colour=red"}, 1, "colour: unknown key"},
      {{"--port", "0"}, 1, "no static root"},
  };
  for (const auto& c : cases) {
    Child child(c.args);
    ASSERT_TRUE(child.started());
    // A program still running is killed when the test ends: its stderr would never close.
    ASSERT_EQ(child.WaitFor(std::chrono::seconds(10)), c.status) << c.message;
    // The message is searched for as a part of stderr, so other text around it does not matter.
    EXPECT_THAT(child.DrainErr(), HasSubstr(c.message));
  }
}

TEST(DevServerBinary, APortInUseIsRefusedNotShared) {
  testing::TempDir dir;
  // Must stay in scope to the end of the test: its destructor stops the program, which would free
  // the port for the second one.
  Child first({"--port", "0", "--root", dir.path().string()});
  ASSERT_TRUE(first.started());
  const std::string line = first.ReadLine(std::chrono::seconds(10));
  std::smatch match;
  ASSERT_TRUE(
      std::regex_match(line, match, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)/)")))
      << line;
  const std::string port = match[1];

  Child second({"--port", port, "--root", dir.path().string()});
  ASSERT_TRUE(second.started());
  ASSERT_EQ(second.WaitFor(std::chrono::seconds(10)), 2);  // a sharing server keeps running
  EXPECT_THAT(second.DrainErr(),
              HasSubstr("cannot listen on 127.0.0.1:" + port + ": address already in use"));
}

TEST(DevServerBinary, PrintsItsVersion) {
  Child child({"--version"});
  ASSERT_TRUE(child.started());
  EXPECT_EQ(child.ReadAllOut(std::chrono::seconds(10)), "pusher-devserver " PUSHER_VERSION "\n");
  EXPECT_EQ(child.WaitFor(std::chrono::seconds(10)), 0);
}

}  // namespace
}  // namespace devserver
