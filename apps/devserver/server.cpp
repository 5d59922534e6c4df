#include "apps/devserver/server.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "apps/devserver/static_files.h"
#include "apps/devserver/version_check.h"

namespace devserver {
namespace {

std::optional<std::string> FormField(const httplib::Request& req, const char* name) {
  // Keeps an absent field apart from an empty one, since get_param_value returns an empty string
  // for both.
  if (!req.has_param(name)) return std::nullopt;
  return req.get_param_value(name);
}

// Address reuse lets a restarted server take its port over from connections of the last one that
// are still closing. Unlike port reuse, it never lets a second socket listen on a port in use.
void ExclusiveSocketOptions(socket_t socket) {
  int yes = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::string Reason(int code) {
  if (code == EADDRINUSE) return "address already in use";
  std::string text = std::error_code(code, std::generic_category()).message();
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// Why 127.0.0.1:`port` could not be listened on, asked of the system with a socket set up as
// the server's: the server library reports only that it failed.
std::string ListenProblem(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Reason(errno);
  ExclusiveSocketOptions(fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string why;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 1) != 0) {
    why = Reason(errno);
  }
  ::close(fd);
  return why.empty()
             ? "the server library could not listen there, and the port is free now: try again"
             : why;
}

}  // namespace

DevServer::DevServer(Config config, std::ostream& log)
    : config_(std::move(config)),
      log_(log),
      faults_(config_.faults),
      receipts_(config_.services.receiptKey),
      analytics_(config_.services.analyticsFile) {
  // Only the server keeps the key.
  config_.services.receiptKey.clear();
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
  // A std::thread destroyed while joinable ends the program, so the thread is joined first.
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
  // A Range header the server library cannot parse (an unknown unit, a range that ends before
  // it starts, a number too big for it) makes it answer 416 by itself, before any handler;
  // HTTP asks for such a header to be ignored. That answer is the only 416 without a
  // Content-Range (ServeFile always sends one), and is replaced by the request's normal one.
  // Only GET and HEAD are answered again: a POST's body has not been read at that point.
  server->set_error_handler(httplib::Server::HandlerWithResponse(
      [this](const httplib::Request& req, httplib::Response& res) {
        if (res.status != 416 || res.has_header("Content-Range") ||
            (req.method != "GET" && req.method != "HEAD")) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        {
          std::lock_guard lock(mutex_);
          started_[std::this_thread::get_id()] = std::chrono::steady_clock::now();
        }
        const_cast<httplib::Request&>(req).ranges.clear();
        res = httplib::Response{};
        Route(req, res);
        return httplib::Server::HandlerResponse::Handled;
      }));
  auto route = [this](const httplib::Request& req, httplib::Response& res) { Route(req, res); };
  server->Get(".*", route);
  server->Post(".*", route);
  server->set_logger(
      [this](const httplib::Request& req, const httplib::Response& res) { Log(req, res); });

  server->set_socket_options(ExclusiveSocketOptions);
  const int bound = port == 0 ? server->bind_to_any_port("127.0.0.1")
                              : (server->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    throw BindError(fmt::format("cannot listen on 127.0.0.1:{}: {}", port,
                                port == 0 ? Reason(errno) : ListenProblem(port)));
  }
  port_ = bound;
  server_ = std::move(server);
  thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
  // A stop that comes before the thread has entered its accept loop would be missed by it, and
  // Stop would wait for ever: Start returns once the server is running.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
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
  if (RouteServices(req, res, below)) return;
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
  // A fault outranks the fixed answer, which in turn outranks the computed one.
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
        // No digest comes back when the package does not resolve to a file or cannot be read.
        const ResolvedPath resolved = ResolveStaticPath(root_, package);
        return resolved.status == 200 ? digests_.Get(resolved.file.string()) : std::nullopt;
      });
  res.set_content(answer.dump(), "application/json");
}

bool DevServer::RouteServices(const httplib::Request& req, httplib::Response& res,
                              std::string_view below) {
  const bool post = req.method == "POST";
  if (post && below == "Store/signReceipt") {
    const auto product = FormField(req, "productId");
    const auto transaction = FormField(req, "transactionId");
    if (!product || product->empty() || !transaction || transaction->empty()) {
      res.status = 400;
      res.set_content("productId and transactionId are needed\n", "text/plain");
      return true;
    }
    const nlohmann::json answer = {
        {"receipt",
         receipts_.Sign(*product, *transaction, FormField(req, "payload").value_or(""))}};
    res.set_content(answer.dump(), "application/json");
    return true;
  }
  if (post && below == "Store/verifyReceipt") {
    const std::optional<std::string> transaction =
        receipts_.Verify(FormField(req, "receipt").value_or(""));
    const nlohmann::json answer = {{"valid", transaction.has_value()},
                                   {"transactionId", transaction.value_or("")}};
    res.set_content(answer.dump(), "application/json");
    return true;
  }
  if (post && below == "Analytics/collect") {
    if (!analytics_.enabled()) {
      res.status = 503;
      res.set_content("no analytics file configured\n", "text/plain");
      return true;
    }
    const AnalyticsSink::Result result = analytics_.Append(FormField(req, "events").value_or(""));
    if (!result.error.empty()) {
      res.status = result.error.rfind("cannot", 0) == 0 ? 500 : 400;
      res.set_content(result.error + "\n", "text/plain");
      return true;
    }
    res.set_content(nlohmann::json{{"added", result.added}}.dump(), "application/json");
    return true;
  }
  if (!post && below == "Config/remote") {
    res.set_content(config_.services.remoteConfig.dump(), "application/json");
    return true;
  }
  return false;
}

void DevServer::Log(const httplib::Request& req, const httplib::Response& res) {
  // Taken before the lock, so waiting for another request's log line does not count.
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
