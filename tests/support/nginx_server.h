#pragma once

// Debian's nginx as a third-party server for tests and benches: started by the test as the
// current user, on an ephemeral port of 127.0.0.1, with a generated config in a temporary folder
// of its own that also holds its pid file, logs and temporary paths. No root is needed, nothing
// outside that folder is written, and it is stopped (and the folder removed) with the object.
//
// The generated server serves the files under `root` with byte ranges (one range per request;
// a request for several gets the whole file), 416 for a range past the end, keep-alive, HEAD
// and 404 for a missing file. Every request goes to the access log on one line:
//   METHOD URI STATUS BODY_BYTES range=RANGE_HEADER connection=SERIAL requests=ON_CONNECTION
// ("-" for a missing Range header), which tests read back with AccessLog().
//
// Only standard C++ and POSIX: the benches build it as well.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine::testing {

class NginxServer {
 public:
  struct Options {
    std::filesystem::path root;
    // Directives added to the server block (e.g. extra locations), given the server's base URL
    // (known only once its port is chosen); may be empty.
    std::function<std::string(const std::string& baseUrl)> serverConfig;
  };

  // The nginx program (the first of /usr/sbin/nginx and nginx on PATH), or an empty path when
  // it is not installed.
  static std::filesystem::path Binary();

  // Starts nginx and waits, at most 10 s, until it accepts connections. Throws
  // std::runtime_error naming the cause (with nginx's error log) when it does not.
  explicit NginxServer(Options options);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>/"
  std::string BaseUrl() const;
  const std::filesystem::path& folder() const { return folder_; }

  // The access log lines written so far.
  std::vector<std::string> AccessLog() const;
  // Waits until the access log has at least `lines` lines; false when `timeout` passed first.
  // nginx writes a request's line once it has sent the answer, so a client may see the answer
  // a moment before the line is there.
  bool WaitForAccessLog(std::size_t lines, std::chrono::milliseconds timeout) const;

  // `text` as a double-quoted nginx string. Throws std::invalid_argument for a '$' (nginx would
  // read a variable) or a control character.
  static std::string Quote(const std::string& text);

 private:
  bool TryStart(int port, std::string& error);
  void Stop();

  Options options_;
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace engine::testing
