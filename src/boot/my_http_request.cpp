#include "boot/my_http_request.h"

#include "platform/core/engine.h"
#include "platform/net/http_client.h"

#define ENGINE_LOG_DOMAIN "boot"

MyHttpRequest::MyHttpRequest(engine::Engine& engine) : engine_(engine) {}

MyHttpRequest::~MyHttpRequest() {
  if (inFlight_) inFlight_->Abort();
}

engine::HttpRequest::Callback MyHttpRequest::Completion() {
  std::weak_ptr<MyHttpRequest> self = weak_from_this();
  return [self](engine::HttpRequest& request, engine::HttpResponse* response) {
    if (!engine::IsFinalState(request.State())) return;
    // Held for the handler's run: the handler may drop the last other owner.
    if (std::shared_ptr<MyHttpRequest> alive = self.lock()) alive->OnFinished(request, response);
  };
}

void MyHttpRequest::Send(std::shared_ptr<engine::HttpRequest> request) {
  if (weak_from_this().expired()) {
    ENGINE_LOG_ERROR(engine_.log(), "a request not owned by a std::shared_ptr cannot be sent: {}",
                     Url());
    return;
  }
  if (inFlight_) inFlight_->Abort();
  inFlight_ = request;
  engine_.Service<engine::HttpClient>().Send(std::move(request));
}

void MyHttpRequest::OnFinished(engine::HttpRequest& request, engine::HttpResponse* response) {
  if (&request != inFlight_.get()) return;  // an earlier request that was replaced
  // Kept until the handler is done with the request and its response.
  std::shared_ptr<engine::HttpRequest> done = std::move(inFlight_);
  if (!finishedHandler_) {
    ENGINE_LOG_WARNING(engine_.log(), "Request has no finishedHandler");
    return;
  }
  // A copy: the handler may replace itself.
  FinishedHandler handler = finishedHandler_;
  handler(request, response);
}
