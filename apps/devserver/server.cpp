#include "apps/devserver/server.h"

#include <fmt/format.h>
#include <httplib.h>

#include <stdexcept>

#include "apps/devserver/static_files.h"
#include "apps/devserver/version_check.h"

namespace devserver {
namespace {

std::optional<std::string> FormField(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) return std::nullopt;
  return req.get_param_value(name);
}

}  // namespace

DevServer::DevServer(Config config, std::ostream& log)
    : config_(std::move(config)), log_(log), faults_(config_.faults) {
  config_.base = NormaliseBase(config_.base);
  if (config_.root.empty()) {
    throw ConfigError("no static root: give --root DIR or \"root\" in the config");
  }
  std::error_code error;
  root_ = std::filesystem::canonical(config_.root, error);
  if (error || !std::filesystem::is_directory(root_)) {
    throw ConfigError("root: " + config_.root + " is not a folder");
  }
}

DevServer::~DevServer() {
  Stop();
}

std::string DevServer::BaseUrl() const {
  return fmt::format("http://127.0.0.1:{}{}", port_, config_.base);
}

int DevServer::Start(int port) {
  if (server_) throw std::runtime_error("the server is already running");
  auto server = std::make_unique<httplib::Server>();
  // A small answer goes out at once: the head and the body are separate writes, and without
  // this the body would wait for the client's delayed acknowledgement of the head (tens of
  // milliseconds per file on a kept-alive connection).
  server->set_tcp_nodelay(true);

  server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mutex_);
      started_[std::this_thread::get_id()] = std::chrono::steady_clock::now();
    }
    // The server library would cut the body to the parsed ranges itself after the handler, and
    // gets out-of-range requests wrong; ServeFile reads the Range header and does it instead.
    // The request object is not const inside the library: only its interface hands it out so.
    const_cast<httplib::Request&>(req).ranges.clear();
    (void)res;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto route = [this](const httplib::Request& req, httplib::Response& res) { Route(req, res); };
  server->Get(".*", route);
  server->Post(".*", route);
  server->set_logger(
      [this](const httplib::Request& req, const httplib::Response& res) { Log(req, res); });

  const int bound = port == 0 ? server->bind_to_any_port("127.0.0.1")
                              : (server->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) throw std::runtime_error(fmt::format("cannot listen on 127.0.0.1:{}", port));
  port_ = bound;
  server_ = std::move(server);
  thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
  return port_;
}

void DevServer::Stop() {
  if (!server_) return;
  server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

void DevServer::Route(const httplib::Request& req, httplib::Response& res) {
  FaultEffects faults = faults_.ForRequest(req.path);
  if (faults.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(faults.delayMs));
  if (faults.failStatus) {
    res.status = *faults.failStatus;
    res.set_content(fmt::format("fault: failing with {}\n", *faults.failStatus), "text/plain");
    return;
  }
  const std::string_view path = req.path;
  const std::string_view base = config_.base;
  if (path.substr(0, base.size()) != base) {
    res.status = 404;
    return;
  }
  const std::string_view below = path.substr(base.size());
  if (req.method == "POST") {
    if (below == "Version/checkAppVersion") {
      CheckAppVersion(req, res, faults);
    } else {
      res.status = 404;
    }
    return;
  }
  if (below == "version/gotoAppStore") {
    if (config_.storeUrl.empty()) {
      res.status = 404;
      res.set_content("no store URL configured\n", "text/plain");
    } else {
      res.set_redirect(config_.storeUrl, 302);
    }
    return;
  }
  const ResolvedPath resolved = ResolveStaticPath(root_, below);
  if (resolved.status != 200) {
    res.status = resolved.status;
    return;
  }
  ServeFile(resolved.file, req.get_header_value("Range"), faults, res);
}

void DevServer::CheckAppVersion(const httplib::Request& req, httplib::Response& res,
                                const FaultEffects& faults) {
  res.status = 200;
  switch (faults.versionAnswer) {
    case VersionAnswer::kEmpty:
      res.set_content("", "application/json");
      return;
    case VersionAnswer::kNotJson:
      res.set_content("<html><body>502 Bad Gateway</body></html>", "text/html");
      return;
    case VersionAnswer::kNormal:
      break;
  }
  if (config_.answer) {
    res.set_content(config_.answer->dump(), "application/json");
    return;
  }
  const VersionRequest request{FormField(req, "appId"), FormField(req, "bigVersion"),
                               FormField(req, "smallVersion")};
  const nlohmann::json answer =
      CheckVersion(config_.versions, request, BaseUrl(), [this](const std::string& package) {
        const ResolvedPath resolved = ResolveStaticPath(root_, package);
        return resolved.status == 200 ? digests_.Get(resolved.file.string()) : std::nullopt;
      });
  res.set_content(answer.dump(), "application/json");
}

void DevServer::Log(const httplib::Request& req, const httplib::Response& res) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  long long ms = 0;
  if (const auto it = started_.find(std::this_thread::get_id()); it != started_.end()) {
    ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - it->second).count();
    started_.erase(it);
  }
  // A streamed file has no body in memory: its size is the announced Content-Length.
  const std::string bytes =
      !res.body.empty() ? std::to_string(res.body.size()) : res.get_header_value("Content-Length");
  log_ << fmt::format("{} {} {} {}B {}ms\n", req.method, req.path, res.status,
                      bytes.empty() ? "0" : bytes, ms)
       << std::flush;
}

}  // namespace devserver
