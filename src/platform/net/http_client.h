#pragma once

// The engine's HTTP client: engine.Service<HttpClient>().
//
// Send() queues a request and returns at once. Transfers run on one network thread (see
// http_network_thread.h), or on another transport (http_transport.h); their results come back to
// the main thread and every callback runs there, in the engine's Completions phase. A malformed
// URL, an unknown scheme or a header with a line break also ends up there, as an Error on the next
// frame, never inside Send().
//
// Defaults: connect time-out 20 s, stall time-out 60 s, 10 redirects, 6 connections per server
// (scheme, host and port). The Settings service, when set before the client is made, may
// change the first three with "http.connectTimeoutSeconds", "http.stallTimeoutSeconds" and
// "http.maxRedirects". TLS peer and host verification are always on. Requests go out without
// Accept-Encoding, so bodies, ranges and fragment sizes are in the bytes the server stores.
//
// Every request sent counts as work in flight for the PendingWork service until its final
// callback has run.
//
// Destroying the client (it goes with the engine's services) ends every request Aborted
// without further callbacks and joins the network thread.
//
// Every member is for the main thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/pending_work.h"
#include "platform/net/http_client_options.h"
#include "platform/net/http_request.h"

namespace engine {

class HttpTransport;

class HttpClient {
 public:
  static constexpr int kDefaultMaxConnectionsPerServer = 6;

  // Sends through the network (NetworkHttpTransport).
  explicit HttpClient(Engine& engine);
  // Sends through `transport`, for instance a MemoryHttpTransport in a test; set the client as
  // the engine's service before anything sends.
  HttpClient(Engine& engine, std::shared_ptr<HttpTransport> transport);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Queues the request (state Queued) with a copy of the current options. A request that was
  // sent before, or aborted before it was sent, is ignored with a warning.
  void Send(std::shared_ptr<HttpRequest> request);

  // How many requests to one server run at the same time; the others wait, highest Priority
  // first. Values below 1 count as 1.
  void SetMaxConnectionsPerServer(int limit);
  int maxConnectionsPerServer() const { return maxConnectionsPerServer_; }

  void SetOptions(HttpClientOptions options) { options_ = std::move(options); }
  const HttpClientOptions& options() const { return options_; }

  // Requests sent whose final callback has not run yet.
  std::size_t pending() const { return inFlight_.size() + refused_.size(); }

 private:
  void ReadSettings();
  void Deliver();
  void Call(HttpRequest& request, HttpResponse* response);

  Engine& engine_;
  HttpClientOptions options_;
  int maxConnectionsPerServer_ = kDefaultMaxConnectionsPerServer;
  std::shared_ptr<HttpTransport> network_;
  Engine::HookId hook_ = 0;
  std::uint64_t nextId_ = 1;
  std::unordered_map<std::uint64_t, std::shared_ptr<HttpRequest>> inFlight_;
  // Refused in Send (bad URL or header); reported in the next Completions phase.
  std::vector<std::shared_ptr<HttpRequest>> refused_;
  // Counts pending() as work the game waits on.
  PendingWork::Registration pendingWork_;
};

}  // namespace engine
