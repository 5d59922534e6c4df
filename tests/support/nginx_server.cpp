/*
 * Runs a private nginx for the lifetime of one object. The constructor makes a temporary folder
 * and tries up to five ports; each try writes a config, forks, then polls until the child exits or
 * takes a connection. The config is built from folder_, port_ and the options, and pid_ is above
 * zero just while there is a child to signal and reap. The destructor stops that child before it
 * deletes the folder. The log readers reread the file on every call and keep no state.
 */
#include "support/nginx_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace engine::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A file that cannot be opened reads as an empty string, so callers need no check for a log that
// nginx has not created yet.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A port of 127.0.0.1 that was free a moment ago (nginx binds it itself; a lost race is
// retried with another port).
int FreePort() {
  // The port is left at 0 in the zeroed address, so bind lets the kernel choose and getsockname
  // reads the choice back. The socket is closed before returning, since nginx could not bind the
  // port otherwise.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(fd);
  if (!bound) throw std::runtime_error("no free port on 127.0.0.1");
  return ntohs(address.sin_port);
}

// A completed connect is the whole test; no request is sent.
bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

// An unset PATH is treated as an empty one, and empty entries in it are skipped rather than taken
// as the current folder.
fs::path NginxServer::Binary() {
  auto runnable = [](const fs::path& path) { return ::access(path.c_str(), X_OK) == 0; };
  if (runnable("/usr/sbin/nginx")) return "/usr/sbin/nginx";
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && runnable(fs::path(dir) / "nginx")) return fs::path(dir) / "nginx";
  }
  return {};
}

// Escapes the quote and the backslash, so a"b becomes "a\"b". Paths with spaces stay one nginx
// argument this way.
std::string NginxServer::Quote(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '$') throw std::invalid_argument("nginx strings cannot hold a literal '$'");
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
    // be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20) {
      throw std::invalid_argument("nginx strings here hold no control characters");
    }
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

NginxServer::NginxServer(Options options) : options_(std::move(options)) {
  if (Binary().empty()) throw std::runtime_error("nginx is not installed");
  // mkdtemp replaces the XXXXXX in place, so it needs a writable string of our own.
  std::string pattern = (fs::temp_directory_path() / "pusher-nginx-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  folder_ = pattern;
  std::string error;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (TryStart(FreePort(), error)) return;
    // Only a lost race for the port is worth another try; a bad config, for example, would fail
    // the same way each time.
    if (error.find("Address already in use") == std::string::npos) break;
  }
  // The destructor does not run when a constructor throws, so the folder has to be removed here.
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
  throw std::runtime_error("nginx did not start: " + error);
}

NginxServer::~NginxServer() {
  Stop();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::string NginxServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

// Makes one attempt on one port. On false, `error` holds the cause and no child is left running,
// so the constructor may call it again.
bool NginxServer::TryStart(int port, std::string& error) {
  // Set before the config is written, because BaseUrl() reads it for the serverConfig callback.
  // That callback runs once per attempt, with a different URL if the port changed.
  port_ = port;
  const fs::path config = folder_ / "nginx.conf";
  const fs::path errorLog = folder_ / "error.log";
  const auto in = [&](const char* name) { return Quote((folder_ / name).string()); };
  {
    std::ofstream out(config, std::ios::trunc);
    // With daemon and master off, the forked child is the server itself, so pid_ can be signalled
    // and waited for directly.
    out << "daemon off;\n"
           "master_process off;\n"  // one process, run by the test's user
           "worker_processes 1;\n"
        << "pid " << in("nginx.pid") << ";\n"
        << "lock_file " << in("nginx.lock") << ";\n"
        << "error_log " << Quote(errorLog.string()) << " warn;\n"
        << "events { worker_connections 256; }\n"
           "http {\n"
           "  types { application/zip zip; text/plain txt; application/json json; }\n"
           "  default_type application/octet-stream;\n"
           "  log_format probe '$request_method $request_uri $status $body_bytes_sent "
           "range=$http_range connection=$connection requests=$connection_requests';\n"
        << "  access_log " << in("access.log") << " probe;\n"
        << "  client_body_temp_path " << in("client_body") << ";\n"
        << "  proxy_temp_path " << in("proxy") << ";\n"
        << "  fastcgi_temp_path " << in("fastcgi") << ";\n"
        << "  uwsgi_temp_path " << in("uwsgi") << ";\n"
        << "  scgi_temp_path " << in("scgi") << ";\n"
        << "  sendfile on;\n"
           "  tcp_nopush on;\n"
           "  tcp_nodelay on;\n"
           "  keepalive_timeout 30s;\n"
           "  keepalive_requests 100000;\n"
           "  server {\n"
        << "    listen 127.0.0.1:" << port << ";\n"
        << "    server_name localhost;\n"
        << "    root " << Quote(options_.root.string()) << ";\n"
        << "    max_ranges 1;\n"
           "    location / { try_files $uri =404; }\n"
        << (options_.serverConfig ? options_.serverConfig(BaseUrl()) : std::string()) << "\n"
        << "  }\n"
           "}\n";
    // Flushing here brings a write error, such as a full disk, to light before nginx reads the
    // file.
    if (!out.flush()) {
      error = "cannot write " + config.string();
      return false;
    }
  }
  std::error_code ignored;
  // An old log would leave "Address already in use" from the last attempt in `error` and cause a
  // retry for an unrelated failure.
  fs::remove(errorLog, ignored);

  // All strings and argv are built before the fork, since allocating memory in the child is not
  // async-signal-safe.
  const std::string binary = Binary().string();
  const std::string prefix = folder_.string() + "/";
  const std::string configText = config.string();
  const std::string errorText = errorLog.string();
  const std::string output = (folder_ / "output.log").string();
  std::vector<const char*> argv = {binary.c_str(),     "-p", prefix.c_str(),    "-c",
                                   configText.c_str(), "-e", errorText.c_str(), nullptr};
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    error = std::system_category().message(errno);
    return false;
  }
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec. nginx goes when the test does.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would ever come, so a changed
    // parent ends the child here.
    if (::getppid() != parent) ::_exit(127);
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    ::execv(argv[0], const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  pid_ = pid;
  const auto end = Clock::now() + 10s;
  while (Clock::now() < end) {
    int status = 0;
    // Reaping resets pid_, so that Stop() cannot signal a number the system has since given to
    // another process.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error = ReadAll(errorLog) + ReadAll(output);
      if (error.empty()) error = "nginx exited at once";
      return false;
    }
    if (Accepts(port_)) return true;
    std::this_thread::sleep_for(10ms);
  }
  Stop();
  error = "nginx did not accept connections within 10 s: " + ReadAll(errorLog);
  return false;
}

// Asks with SIGTERM, allows 5 s, then kills. Calling it again does nothing. The guard also keeps
// -1 and 0 away from kill, where they mean many processes instead of one.
void NginxServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto end = Clock::now() + 5s;
  int status = 0;
  while (Clock::now() < end) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(5ms);
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::vector<std::string> NginxServer::AccessLog() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadAll(folder_ / "access.log"));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Counts lines since the server started, not since the call: after two logged requests, waiting
// for a third means passing 3. The log is read before the clock is checked, so a zero timeout
// still gets one look.
bool NginxServer::WaitForAccessLog(std::size_t lines, std::chrono::milliseconds timeout) const {
  const auto end = Clock::now() + timeout;
  while (AccessLog().size() < lines) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

}  // namespace engine::testing
