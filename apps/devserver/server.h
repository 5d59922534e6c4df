#pragma once

// The development game server: the version check, the store redirect and the static files,
// with the configured QA faults, on 127.0.0.1 only.
//
//   POST <base>Version/checkAppVersion   the version check (see version_check.h); a fixed
//                                        "answer" from the config replaces the computed one
//   GET  <base>version/gotoAppStore      302 to the store URL (404 when none is configured)
//   GET/HEAD <base><path>                the file <root>/<path> (see static_files.h)
//   the receipt, analytics and remote-config routes of the service stand-ins (services.h)
//
// A Range header is read by ServeFile alone, so that one it cannot use is ignored as HTTP asks.
//
// Every request is logged on one line: method, path, status, bytes, milliseconds.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "apps/devserver/config.h"
#include "apps/devserver/faults.h"
#include "apps/devserver/md5.h"
#include "apps/devserver/services.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace devserver {

// The port cannot be bound; the message gives the system's reason, e.g.
// "cannot listen on 127.0.0.1:8000: address already in use".
class BindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DevServer {
 public:
  // Checks the config (the root must be a folder) and throws ConfigError when it is unusable.
  // The request log goes to `log`, which must outlive the server.
  DevServer(Config config, std::ostream& log);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Binds 127.0.0.1:`port` (0: a free port chosen by the system) and serves on a background
  // thread. The port is this server's alone: a port another server listens on is refused, never
  // shared. Returns the bound port; throws BindError when the port cannot be bound.
  int Start(int port);
  // Stops serving and joins the thread. Safe to call more than once.
  void Stop();

  int port() const { return port_; }
  std::string BaseUrl() const;  // "http://127.0.0.1:<port><base>"

 private:
  void Route(const httplib::Request& req, httplib::Response& res);
  void CheckAppVersion(const httplib::Request& req, httplib::Response& res,
                       const FaultEffects& faults);
  void Log(const httplib::Request& req, const httplib::Response& res);
  // The service stand-ins' routes; false when `below` is none of them.
  bool RouteServices(const httplib::Request& req, httplib::Response& res, std::string_view below);

  Config config_;
  std::filesystem::path root_;  // canonical
  std::ostream& log_;
  FaultTable faults_;
  DigestCache digests_;
  ReceiptSigner receipts_;
  AnalyticsSink analytics_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  // When each in-flight request started, by the worker thread handling it (a request is
  // handled start to end on one thread); read back when its log line is written.
  std::mutex mutex_;  // guards started_ and log_
  std::map<std::thread::id, std::chrono::steady_clock::time_point> started_;
};

}  // namespace devserver
