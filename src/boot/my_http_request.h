#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/net/http_request.h"

namespace engine {
class Engine;
}  // namespace engine

// The base of the game's own HTTP requests: a URL, a way to send, and the handler that gets the
// HTTP client's request and response when the request is over (finished, failed or timed out
// alike; the response is null unless an answer arrived).
//
// Make requests with std::make_shared: the request in flight refers back to its MyHttpRequest
// weakly, so dropping the last owner abandons the request (it is aborted and its handler never
// runs) instead of calling into a gone object.
class MyHttpRequest : public std::enable_shared_from_this<MyHttpRequest> {
 public:
  using FinishedHandler = std::function<void(engine::HttpRequest&, engine::HttpResponse*)>;

  explicit MyHttpRequest(engine::Engine& engine);
  virtual ~MyHttpRequest();
  MyHttpRequest(const MyHttpRequest&) = delete;
  MyHttpRequest& operator=(const MyHttpRequest&) = delete;

  const FinishedHandler& finishedHandler() const { return finishedHandler_; }
  void SetFinishedHandler(FinishedHandler handler) { finishedHandler_ = std::move(handler); }

  virtual std::string Url() const = 0;
  virtual void doRequest() = 0;

 protected:
  // Sends `request` through the engine's HTTP client; its completion goes to finishedHandler
  // (a warning "Request has no finishedHandler" when there is none). A request sent before is
  // aborted first: one MyHttpRequest has one request in flight.
  void Send(std::shared_ptr<engine::HttpRequest> request);
  // Wraps a completion so that it reaches this object only while it is alive.
  engine::HttpRequest::Callback Completion();

  engine::Engine& engine_;

 private:
  void OnFinished(engine::HttpRequest& request, engine::HttpResponse* response);

  FinishedHandler finishedHandler_;
  std::shared_ptr<engine::HttpRequest> inFlight_;
};
