// Runs the built pusher-shell program itself, started directly (no shell) with pipes for its
// output, on the built-in content the build copied beside it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>

#include "apps/devserver/server.h"
#include "apps/pack/init.h"
#include "common/app_const.h"
#include "diagnostics/crypt_util.h"
#include "platform/core/settings.h"
#include "support/test_engine.h"

// POSIX leaves it to the program to declare this variable. Passing it to posix_spawn gives the
// child this process's environment.
extern char** environ;

namespace shell {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

// The code stays -1 when the program was never started, which no real exit status can equal.
struct Exit {
  int code = -1;
  std::string out;
  std::string err;
};

// A pipe whose ends close with the object.
class Pipe {
 public:
  Pipe() {
    // A failed call leaves both ends at -1, which ok() reports and Close skips.
    if (::pipe(fds_.data()) != 0) fds_ = {-1, -1};
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  // A copy would close the same descriptors a second time.
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return fds_[0] >= 0; }
  int read() const { return fds_[0]; }
  int write() const { return fds_[1]; }
  void CloseRead() { Close(fds_[0]); }
  void CloseWrite() { Close(fds_[1]); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    // Resetting to -1 makes a repeated close harmless: the destructor runs after RunShell has
    // closed the write ends, and by then the numbers may belong to other open files.
    fd = -1;
  }
  std::array<int, 2> fds_{-1, -1};
};

// Called with the program's id and what it wrote so far, after each read, until it returns true.
using Watch = std::function<bool(pid_t, const Exit&)>;

Exit RunShell(const std::vector<std::string>& args, const Watch& watch = nullptr) {
  Exit result;
  Pipe out, err;
  if (!out.ok() || !err.ok()) {
    ADD_FAILURE() << "cannot make pipes";
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out.write(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write(), STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out.read());
  posix_spawn_file_actions_addclose(&actions, err.read());

  std::string program = PUSHER_SHELL_BINARY;
  std::vector<std::string> storage = {program};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  out.CloseWrite();
  err.CloseWrite();
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
    return result;
  }

  // Both pipes are drained together so that neither can fill up and block the program.
  std::array<pollfd, 2> fds = {pollfd{out.read(), POLLIN, 0}, pollfd{err.read(), POLLIN, 0}};
  std::array<std::string*, 2> sinks = {&result.out, &result.err};
  bool watching = static_cast<bool>(watch);
  int open = 2;
  while (open > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll failed";
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
    if (watching && watch(pid, result)) watching = false;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TEST(ShellBinary, HelpListsEveryFlag) {
  const Exit run = RunShell({"--help"});
  EXPECT_EQ(run.code, 0) << run.err;
  for (const char* flag : {"--content", "--data-root", "--platform", "--headless", "--window",
                           "--screenshot", "--fast", "--frames", "--seconds", "--set", "--verbose",
                           "--press-dialogs", "--help", "--version"}) {
    EXPECT_THAT(run.out, HasSubstr(flag));
  }
  EXPECT_THAT(run.out, HasSubstr("4 the game's scripts did not start"));
}

TEST(ShellBinary, VersionPrintsTheProgramVersion) {
  const Exit run = RunShell({"--version"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_THAT(run.out, MatchesRegex("pusher-shell [0-9]+\\.[0-9]+\\.[0-9]+\n"));
  EXPECT_EQ(run.err, "");
}

// The codes of the README's "Exit codes" table ("| 130 | ended by SIGINT ... |" rows).
std::vector<std::string> ReadmeExitCodes() {
  std::ifstream readme(std::filesystem::path(PUSHER_TEST_DATA) / ".." / ".." / "README.md");
  std::vector<std::string> codes;
  bool inTable = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("#")) inTable = line == "### Exit codes";
    std::smatch row;
    if (inTable && std::regex_match(line, row, std::regex(R"(\| (\d+) \| .*)"))) {
      codes.push_back(row[1]);
    }
  }
  return codes;
}

TEST(ShellBinary, HelpListsEveryExitCodeOfTheReadme) {
  const std::vector<std::string> codes = ReadmeExitCodes();
  ASSERT_THAT(codes, ::testing::IsSupersetOf({"0", "1", "2", "3", "130", "143"}));
  const Exit run = RunShell({"--help"});
  // The help's "Exit codes: 0 normal end, 1 bad command line, ..." sentence, joined up.
  std::string help = run.out;
  std::replace(help.begin(), help.end(), '\n', ' ');
  for (const std::string& code : codes) {
    EXPECT_TRUE(std::regex_search(help, std::regex("(: |, )" + code + " [a-z]")))
        << "exit code " << code << " is not in --help:\n"
        << run.out;
  }
}

struct SignalExit {
  int signal;
  int code;
};

class ShellSignal : public ::testing::TestWithParam<SignalExit> {};

// The signal comes once frames run (the loading bar shows), so the shell's own handlers take
// it: the run ends through the game's quit events, prints its summary and says why in its code.
TEST_P(ShellSignal, EndsTheRunWithTheSignalsExitCode) {
  engine::testing::TempDir data;
  const Exit run = RunShell({"--headless", "--seconds", "60", "--data-root", data.path().string(),
                             "--set", "server.releaseUrl=http://127.0.0.1:9/"},
                            [&](pid_t pid, const Exit& sofar) {
                              if (sofar.out.find("loading [") == std::string::npos) return false;
                              ::kill(pid, GetParam().signal);
                              return true;
                            });
  EXPECT_EQ(run.code, GetParam().code) << run.err;
  EXPECT_THAT(run.out, HasSubstr(" s of game time, scene "));
}

INSTANTIATE_TEST_SUITE_P(Signals, ShellSignal,
                         ::testing::Values(SignalExit{SIGINT, 130}, SignalExit{SIGTERM, 143}),
                         [](const ::testing::TestParamInfo<SignalExit>& info) {
                           return std::string(info.param.signal == SIGINT ? "Interrupt"
                                                                          : "Terminate");
                         });

TEST(ShellBinary, RunsTheBuiltInContent) {
  engine::testing::TempDir data;
  const Exit run =
      RunShell({"--headless", "--fast", "--frames", "30", "--data-root", data.path().string()});
  EXPECT_EQ(run.code, 0) << run.err;
  // MatchesRegex must match the whole output, so this line is all that may appear on stdout.
  // Thirty frames making 0.50 s means a step of 1/60 s per frame.
  EXPECT_THAT(run.out,
              MatchesRegex("pusher-shell: 30 frames, 0\\.50 s of game time, scene 'Launch'\n"));
  EXPECT_TRUE(std::filesystem::exists(data.path() / "logs" / "player.log"));
}

TEST(ShellBinary, VerboseWritesTheLogToStderrEvenWhenTheLogIsOff) {
  engine::testing::TempDir data;
  const Exit run = RunShell({"--verbose", "--fast", "--frames", "1", "--set", "log.enabled=false",
                             "--data-root", data.path().string()});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("[info] [shell] pusher-shell 1.0.0 starting"));
  // The log file is still created but stays empty. If it were missing, file_size would throw and
  // fail the test.
  EXPECT_EQ(std::filesystem::file_size(data.path() / "logs" / "player.log"), 0u);
}

// A port on 127.0.0.1 that nothing listens on: bound, never listening, closed again.
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// With --fast, game time waits for the refused version check instead of racing past it: the
// error dialog opens within the 8 seconds, on any machine.
TEST(ShellBinary, FastModeShowsTheErrorDialogOfARefusedVersionCheck) {
  engine::testing::TempDir data;
  const int port = ClosedPort();
  ASSERT_GT(port, 0);
  const Exit run =
      RunShell({"--fast", "--seconds", "8", "--data-root", data.path().string(), "--set",
                "server.releaseUrl=http://127.0.0.1:" + std::to_string(port) + "/"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("dialog: Network error, please try again later. [OK] [SUPPORT]"));
  EXPECT_THAT(run.out, HasSubstr("pusher-shell: 480 frames, 8.00 s of game time"));
}

TEST(ShellBinary, ABadCommandLineExitsWithCodeOne) {
  // A count beyond the 64-bit range is refused, not cut down to the largest one.
  for (const char* frames : {"0", "9223372036854775808", "99999999999999999999"}) {
    const Exit run = RunShell({"--frames", frames});
    EXPECT_EQ(run.code, 1) << frames;
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr(std::string("pusher-shell: --frames: ") + frames +
                                   " is not a frame count from 1 to 9223372036854775807"));
  }
}

}  // namespace
}  // namespace shell

namespace shell {
namespace {

// The startup of the built-in content against a game server on 127.0.0.1 (the development
// server, run in this process), as the terminal shows it.
class ShellAgainstServer : public ::testing::Test {
 protected:
  // The server answers for the built-in content's version unless `configure` says otherwise.
  void Serve(const std::function<void(devserver::Config&)>& configure = nullptr) {
    // The defaults are filled in before `configure` runs, so a test overrides just the fields it
    // cares about. Serve must come before Run, which takes the address from the started server.
    devserver::Config config;
    config.root = root.path().string();
    config.versions.newestBigVersion = "1.0.0";
    config.versions.bigVersionCompatible = "1.0.0";
    if (configure) configure(config);
    server = std::make_unique<devserver::DevServer>(std::move(config), serverLog);
    server->Start(0);
  }
  Exit Run(std::vector<std::string> extra = {}) {
    // The run is bounded by 60 s of game time, so it ends by itself even when the startup is stuck
    // on a dialog. Extra flags follow the common ones.
    std::vector<std::string> args = {"--headless",  "--fast",
                                     "--seconds",   "60",
                                     "--data-root", data.path().string(),
                                     "--set",       "server.releaseUrl=" + server->BaseUrl()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunShell(args);
  }
  // A single failure is enough to bring up the error dialog, while the retry after pressing [OK]
  // gets through.
  static devserver::Fault FailFirstCheck() {
    devserver::Fault fault;
    fault.path = "*checkAppVersion";
    fault.failFirst = 1;
    return fault;
  }

  engine::testing::TempDir root;
  engine::testing::TempDir data;
  // Declared before the server and therefore destroyed after it, so the stream outlives the server
  // that was given it; the same holds for the root folder.
  std::ostringstream serverLog;
  std::unique_ptr<devserver::DevServer> server;
};

TEST_F(ShellAgainstServer, ShowsTheLoadingBarWithTheTaskUpToTheEnd) {
  Serve();
  const Exit run = Run();
  EXPECT_EQ(run.code, 0) << run.err;
  // The bar has 20 cells, so one cell stands for 5%.
  EXPECT_THAT(run.out, HasSubstr("loading [....................]   0% 版本验证\n"));
  // Where the bar rests in between depends on how soon the server answers; the tasks show.
  EXPECT_THAT(run.out, HasSubstr("% SDK初始化\n"));
  EXPECT_THAT(run.out, HasSubstr("loading [####################] 100% "));
  EXPECT_THAT(run.out, Not(HasSubstr("dialog:")));
  // 60 s at 60 frames per second make 3600 frames.
  EXPECT_THAT(run.out, HasSubstr("pusher-shell: 3600 frames, 60.00 s of game time"));
}

TEST_F(ShellAgainstServer, PressDialogsRetriesAfterANetworkErrorAndTheStartupGoesOn) {
  Serve([](devserver::Config& c) { c.faults.push_back(FailFirstCheck()); });
  const Exit run = Run({"--press-dialogs"});
  EXPECT_EQ(run.code, 0) << run.err;
  const std::string dialog = "dialog: Network error, please try again later. [OK] [SUPPORT]\n";
  const std::string pressed = "dialog: pressed [OK]\n";
  ASSERT_THAT(run.out, HasSubstr(dialog));
  ASSERT_THAT(run.out, HasSubstr(pressed));
  EXPECT_LT(run.out.find(dialog), run.out.find(pressed));
  EXPECT_LT(run.out.find(pressed), run.out.find("100%"));
  EXPECT_THAT(run.out, HasSubstr("loading [####################] 100% "));
  EXPECT_THAT(run.out, Not(HasSubstr("waiting for an answer")));
}

TEST_F(ShellAgainstServer, AnUnansweredDialogKeepsTheStartupOnTheVersionCheck) {
  Serve([](devserver::Config& c) { c.faults.push_back(FailFirstCheck()); });
  const Exit run = Run();
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("dialog: Network error, please try again later. [OK] [SUPPORT]"));
  EXPECT_THAT(run.out, Not(HasSubstr("pressed")));
  EXPECT_THAT(run.out, Not(HasSubstr("100%")));
  EXPECT_THAT(run.out, HasSubstr("41% 版本验证"));
  // How to go on, said once, right after the dialog.
  const std::string hint =
      "[OK] [SUPPORT]\ndialog: waiting for an answer; this run has no window: run with "
      "--press-dialogs to answer it, or stop with Ctrl-C\n";
  EXPECT_THAT(run.out, HasSubstr(hint));
  EXPECT_EQ(run.out.find("waiting for an answer"), run.out.rfind("waiting for an answer"));
}

TEST_F(ShellAgainstServer, AForcedUpdateIsPressedOnceAndStaysOpen) {
  Serve([](devserver::Config& c) { c.versions.forceUpdate = true; });
  const Exit run = Run({"--press-dialogs"});
  EXPECT_EQ(run.code, 0) << run.err;
  const std::string dialog =
      "dialog: Please go to store to update our new machines & new features! [UPDATE]\n";
  EXPECT_THAT(run.out, HasSubstr(dialog));
  EXPECT_THAT(run.out, HasSubstr("dialog: pressed [UPDATE]\n"));
  // Shown once, pressed once: it neither closes nor opens again.
  EXPECT_EQ(run.out.find(dialog), run.out.rfind(dialog));
  EXPECT_THAT(run.out, Not(HasSubstr("100%")));
}

TEST_F(ShellAgainstServer, ANewVersionOfferShowsItsButtonsAndPressingUpdateKeepsItOpen) {
  // Only newestBigVersion changes; bigVersionCompatible keeps the 1.0.0 from Serve, and the result
  // is an offer with a [LATER] button, unlike the forced update. The button pressed is [UPDATE],
  // the second one, whereas the network error dialog gets its first, so position does not decide
  // it.
  Serve([](devserver::Config& c) { c.versions.newestBigVersion = "0.2.0"; });
  const Exit run = Run({"--press-dialogs"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_THAT(run.out,
              HasSubstr("dialog: A new version is available in the store. [LATER] [UPDATE]\n"));
  EXPECT_THAT(run.out, HasSubstr("dialog: pressed [UPDATE]\n"));
  EXPECT_THAT(run.out, Not(HasSubstr("100%")));
}

// A copy of the built-in content whose game scripts are `mainLua`, enciphered as the build does,
// where a desktop in debug mode looks first.
void WriteContentWithMain(const std::filesystem::path& dir, const std::string& mainLua) {
  namespace fs = std::filesystem;
  fs::copy(PUSHER_BUILT_CONTENT_DIR, dir, fs::copy_options::recursive);
  const engine::Settings settings = engine::Settings::Load(dir / "settings.json");
  CryptUtil packer;
  ASSERT_TRUE(packer.Configure(settings));
  const std::vector<std::uint8_t> plain(mainLua.begin(), mainLua.end());
  const auto cipher = packer.Encrypt(&plain);
  ASSERT_TRUE(cipher);
  const fs::path main = dir / AppConst::AppName / "Lua" / "Main.lua";
  fs::create_directories(main.parent_path());
  std::ofstream(main, std::ios::binary)
      .write(reinterpret_cast<const char*>(cipher->data()),
             static_cast<std::streamsize>(cipher->size()));
}

struct ScriptFailure {
  const char* name;
  std::string mainLua;
  // What stderr shows of the error.
  std::string error;
};

void PrintTo(const ScriptFailure& c, std::ostream* os) {
  *os << c.name;
}

class ScriptsThatDoNotStart : public ShellAgainstServer,
                              public ::testing::WithParamInterface<ScriptFailure> {};

// The game manager switches the log off at the start, and there is no --verbose: the error
// shows all the same, on stderr and in the player log, and the run ends with its own code.
TEST_P(ScriptsThatDoNotStart, ShowTheirErrorAndEndWithCodeFour) {
  Serve();
  engine::testing::TempDir dir;
  const std::filesystem::path content = dir.path() / "content";
  WriteContentWithMain(content, GetParam().mainLua);
  const Exit run = Run({"--content", content.string()});
  EXPECT_EQ(run.code, 4) << run.err;
  EXPECT_THAT(run.err, HasSubstr(GetParam().error));
  EXPECT_THAT(run.err, HasSubstr("pusher-shell: the game's scripts did not start"));
  std::ifstream in(data.path() / "logs" / "player.log");
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(log, HasSubstr(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Main, ScriptsThatDoNotStart,
    ::testing::Values(
        ScriptFailure{"Truncated", "function MainFunc(host)\n  print(\"x\"\n",
                      "[error] [script] Lua/Main.lua:3: ')' expected (to close '(' at line 2)"},
        ScriptFailure{"MissingModule", "require(\"NoSuchModule\")\nfunction MainFunc(host) end\n",
                      "module 'NoSuchModule' not found"},
        ScriptFailure{"FailingMainFunc",
                      "function MainFunc(host)\n  error(\"the table broke\")\nend\n",
                      "[error] [script] Lua/Main.lua:2: the table broke"},
        ScriptFailure{"NoMainFunc", "x = 1\n",
                      "[error] [script] Main.lua defines no global function MainFunc"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellAgainstServer, AWrongCipherKeyIsSaidOnceWithoutShowingTheKey) {
  Serve();
  const Exit run = Run({"--set", "debugMode=false", "--set", "cipher.key=wr0ngKey"});
  const std::string said = "cannot be deciphered with the configured key";
  ASSERT_THAT(run.err, HasSubstr(said));
  EXPECT_EQ(run.err.find(said), run.err.rfind(said));
  EXPECT_THAT(run.err, Not(HasSubstr("wr0ngKey")));
  // Neither the stored nor the packaged scripts can be read, so the game does not start.
  EXPECT_EQ(run.code, 4) << run.err;
}

// A team's first game: the folder pusher-pack init writes runs at once as a desktop editor,
// with no game server, and its MainFunc runs.
TEST(ShellBinary, ANewGameRunsAtOnceInTheDesktopEditor) {
  engine::testing::TempDir tmp;
  const std::filesystem::path game = tmp.path() / "game";
  ASSERT_TRUE(pack::InitContent(game).errors.empty());
  const Exit run =
      RunShell({"--content", game.string(), "--platform", "desktop-editor", "--fast", "--seconds",
                "5", "--verbose", "--data-root", (tmp.path() / "data").string()});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("[info] [script] Main.lua: the game is running"));
  EXPECT_THAT(run.err, HasSubstr("[info] [script] Main.lua: 60 frames"));
  EXPECT_THAT(run.out, HasSubstr("scene 'Main'"));
}

// With --watch, a script saved while the game runs is reloaded between frames: its new
// OnScriptReloaded runs. In real time; the run is stopped once the reload is seen.
TEST(ShellBinary, AScriptSavedWhileTheGameRunsIsReloaded) {
  engine::testing::TempDir tmp;
  const std::filesystem::path game = tmp.path() / "game";
  ASSERT_TRUE(pack::InitContent(game).errors.empty());
  const std::filesystem::path script = game / "MyPlugins/Tessel/Lua/Main.lua";
  bool edited = false;
  const Exit run = RunShell(
      {"--content", game.string(), "--platform", "desktop-editor", "--watch", "--seconds", "120",
       "--verbose", "--data-root", (tmp.path() / "data").string()},
      [&](pid_t pid, const Exit& soFar) {
        // Edited once the scripts run and their folder is watched.
        if (!edited && soFar.err.find("Main.lua: the game is running") != std::string::npos &&
            soFar.err.find("watching scripts in " + script.parent_path().string()) !=
                std::string::npos) {
          std::ofstream(script, std::ios::trunc)
              << "function OnScriptReloaded(name) print('edited code reloaded ' .. name) end\n";
          edited = true;
        }
        if (soFar.err.find("edited code reloaded Main") != std::string::npos) {
          ::kill(pid, SIGTERM);
          return true;
        }
        return false;
      });
  EXPECT_EQ(run.code, 143) << run.err;
  EXPECT_THAT(run.err, HasSubstr("[info] [script] script reloaded: Main"));
  EXPECT_THAT(run.err, HasSubstr("[info] [script] edited code reloaded Main"));
}

// The demo table on the sound card's stand-in: SDL's disk driver records what the shell mixed
// while the table ran, and the recording holds the music and the coins' effects. The run is in
// real time (the device keeps real time, so a --fast run would leave the recording as short as
// the machine is fast); the table's first heap reaches the catch zones within a second.
TEST_F(ShellAgainstServer, TheTablePlaysItsMusicAndTheCoinsEffectsThroughTheMixer) {
  Serve();
  engine::testing::TempDir recording;
  const std::filesystem::path file = recording.path() / "table.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  const Exit run =
      RunShell({"--headless", "--seconds", "6", "--verbose", "--data-root", data.path().string(),
                "--set", "server.releaseUrl=" + server->BaseUrl()});
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("audio: output 'disk' at 48000 Hz"));
  EXPECT_THAT(run.err, HasSubstr("PusherTable: music started through the game mixer"));
  EXPECT_THAT(run.err, HasSubstr("PusherTable: coin caught at"));
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  float peak = 0.0f;
  for (float v : samples) peak = std::max(peak, std::abs(v));
  // The theme alone peaks below 0.1 (its group sits at -12 dB); the coins' effects reach far
  // above that.
  EXPECT_GT(peak, 0.2f) << samples.size() / 2 << " frames recorded";
  EXPECT_GT(samples.size() / 2, 5u * 48000u) << "six seconds of real time, recorded";
}

}  // namespace
}  // namespace shell
