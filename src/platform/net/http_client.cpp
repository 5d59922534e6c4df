/*
 * Moves requests from the main thread to a transport and turns what comes back into callbacks.
 * Send checks a request, copies it into an HttpJob and keeps the request in inFlight_ under the
 * job's id. Deliver, hooked to the Completions phase, takes what the transport has gathered and
 * finds each request again by that id. Requests that fail the checks wait in refused_ for the same
 * phase, so a callback never runs inside Send.
 */
#include "platform/net/http_client.h"

#include <exception>
#include <string>
#include <unordered_set>
#include <utility>

#include "platform/core/settings.h"
#include "platform/net/http_transport.h"
#include "platform/net/http_url.h"

#define ENGINE_LOG_DOMAIN "net"

namespace engine {

namespace {

// A CR or LF inside a header would end its line early and begin another one.
bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

HttpClient::HttpClient(Engine& engine)
    : HttpClient(engine, std::make_shared<NetworkHttpTransport>()) {}

HttpClient::HttpClient(Engine& engine, std::shared_ptr<HttpTransport> transport)
    : engine_(engine), network_(std::move(transport)) {
  ReadSettings();
  hook_ = engine_.AddHook(FramePhase::Completions, [this] { Deliver(); });
  pendingWork_ = engine_.Service<PendingWork>().Register("http", [this] { return pending(); });
}

// The registration and the hook both call back through `this`, so they go first. The states are
// then set directly, without Call, which is why no callback runs from here.
HttpClient::~HttpClient() {
  pendingWork_.Reset();
  engine_.RemoveHook(hook_);
  network_.reset();  // stops the transfers and joins the thread
  for (auto& [id, request] : inFlight_) request->state_ = HttpRequestState::Aborted;
  for (auto& request : refused_) request->state_ = HttpRequestState::Aborted;
}

// All reads share one try block: a SettingsError also skips the reads after it, while values
// assigned before it stay.
void HttpClient::ReadSettings() {
  const Settings* settings = engine_.FindService<Settings>();
  if (settings == nullptr) return;
  try {
    options_.connectTimeoutSeconds =
        settings->GetDouble("http.connectTimeoutSeconds", options_.connectTimeoutSeconds);
    options_.stallTimeoutSeconds =
        settings->GetDouble("http.stallTimeoutSeconds", options_.stallTimeoutSeconds);
    options_.maxRedirects =
        static_cast<int>(settings->GetInt("http.maxRedirects", options_.maxRedirects));
  } catch (const SettingsError& error) {
    ENGINE_LOG_WARNING(engine_.log(), "{} (keeping the default)", error.what());
  }
}

// The transport hears of a limit only through this call; until then it runs with its own initial
// one.
void HttpClient::SetMaxConnectionsPerServer(int limit) {
  maxConnectionsPerServer_ = std::max(limit, 1);
  network_->SetMaxConnectionsPerServer(maxConnectionsPerServer_);
}

void HttpClient::Send(std::shared_ptr<HttpRequest> request) {
  if (!request) return;
  if (request->state_ != HttpRequestState::Initial) {
    ENGINE_LOG_WARNING(engine_.log(), "HTTP request for '{}' not sent: it is {}", request->url_,
                       HttpRequestStateName(request->state_));
    return;
  }
  // Set before the checks, so a refused request also counts as sent and cannot be sent again.
  request->state_ = HttpRequestState::Queued;
  std::string error;
  auto info = ParseHttpUrl(request->url_, error);
  if (info) {
    // A colon in a name would move the point where the receiver splits name from value, so it is
    // refused along with empty names and line breaks.
    for (const auto& [name, value] : request->headers_) {
      if (name.empty() || HasLineBreak(name) || HasLineBreak(value) ||
          name.find(':') != std::string::npos) {
        // The value may be a secret: only the name goes into the message.
        error = "invalid request header '" + name + "' for '" + request->url_ + "'";
        info.reset();
        break;
      }
    }
  }
  if (!info) {
    // The state stays Queued for now; Deliver turns it into Error just before the callback.
    request->exception_ = std::move(error);
    refused_.push_back(std::move(request));
    return;
  }
  HttpJob job;
  // Ids only count up, so a late result can never match a newer request.
  job.id = nextId_++;
  job.url = request->url_;
  job.method = request->method_;
  job.headers = request->headers_;
  if (request->method_ == HttpMethod::Post) job.body = FormUrlEncode(request->fields_);
  job.fragmentSize = request->fragmentSize_;
  job.filePath = request->filePath_;
  job.resumeFrom = request->resumeFrom_;
  job.priority = request->Priority;
  job.serverKey = info->serverKey();
  job.host = info->host;
  job.port = info->port;
  job.options = options_;
  request->id_ = job.id;
  request->network_ = network_;
  // Entered before Start, so no result can come back for an id that inFlight_ does not know yet.
  inFlight_.emplace(job.id, request);
  network_->Start(std::move(job));
}

// A null `response` tells the callback that the request failed or was aborted. Exceptions stop
// here, since one escaping would end Deliver's loops and leave the remaining results undelivered.
void HttpClient::Call(HttpRequest& request, HttpResponse* response) {
  if (!request.callback_) return;
  try {
    request.callback_(request, response);
  } catch (const std::exception& e) {
    ENGINE_LOG_EXCEPTION(engine_.log(), "HTTP callback for '{}' threw: {}", request.url_, e.what());
  } catch (...) {
    ENGINE_LOG_EXCEPTION(engine_.log(), "HTTP callback for '{}' threw", request.url_);
  }
}

// Works in three passes: body progress, then final outcomes, then refused requests. Fragments must
// come before outcomes, because the final callback expects the last of them to be in the response
// already.
void HttpClient::Deliver() {
  // Taken first, so that requests refused while callbacks run below wait for the next frame.
  std::vector<std::shared_ptr<HttpRequest>> refused;
  refused.swap(refused_);
  HttpDelivery delivery = network_->Take();

  // Requests that end in this same delivery get no separate progress callback. If two fragments
  // and the outcome of id 7 arrive together, its callback runs once, with state Finished.
  std::unordered_set<std::uint64_t> ending;
  for (const HttpOutcome& outcome : delivery.outcomes) ending.insert(outcome.id);

  for (HttpFragments& batch : delivery.fragments) {
    auto it = inFlight_.find(batch.id);
    if (it == inFlight_.end()) continue;
    std::shared_ptr<HttpRequest> request = it->second;  // the callback may drop the client's
    // An aborted request gets no more progress; its final callback comes from the outcome loop.
    if (request->state_ == HttpRequestState::Aborted) continue;
    if (!request->response_) request->response_ = std::make_unique<HttpResponse>();
    HttpResponse& response = *request->response_;
    response.StatusCode = batch.head.status;
    response.Message = std::move(batch.head.reason);
    response.SetHeaders(std::move(batch.head.headers));
    response.AppendFragments(std::move(batch.fragments));
    response.FileStart = batch.fileStart;
    response.BytesWritten = batch.bytesWritten;
    if (ending.count(batch.id) != 0) continue;  // the final callback carries them
    request->state_ = HttpRequestState::Processing;
    Call(*request, &response);
  }

  for (HttpOutcome& outcome : delivery.outcomes) {
    auto it = inFlight_.find(outcome.id);
    if (it == inFlight_.end()) continue;
    // Taken out of the map before the callback, which may call Send and so insert into inFlight_;
    // the iterator is not used after this.
    std::shared_ptr<HttpRequest> request = std::move(it->second);
    inFlight_.erase(it);
    // An abort on this side wins over an outcome that was already on its way, even a successful
    // one.
    if (request->state_ == HttpRequestState::Aborted) {
      Call(*request, nullptr);
      continue;
    }
    request->state_ = outcome.state;
    if (outcome.state == HttpRequestState::Finished) {
      if (!request->response_) request->response_ = std::make_unique<HttpResponse>();
      HttpResponse& response = *request->response_;
      response.StatusCode = outcome.head.status;
      response.Message = std::move(outcome.head.reason);
      response.SetHeaders(std::move(outcome.head.headers));
      // A fragment stream got its body in the first loop, so only the end mark is left to set. For
      // a file, outcome.data is just the kept start of a body that was not written.
      if (request->fragmentSize_ > 0) {
        response.IsStreamingFinished = true;
      } else if (!request->filePath_.empty()) {
        response.IsStreamingFinished = true;
        response.FileStart = outcome.fileStart;
        response.BytesWritten = outcome.bytesWritten;
        response.SetData(std::move(outcome.data));
      } else {
        response.SetData(std::move(outcome.data));
      }
      Call(*request, &response);
    } else {
      request->exception_ = std::move(outcome.error);
      // Whatever part of the body had arrived is dropped, so a failed request never shows a
      // half-filled response.
      request->response_.reset();
      Call(*request, nullptr);
    }
  }

  for (auto& request : refused) {
    // The request may have been aborted between Send and this phase, and then it keeps that state.
    if (request->state_ == HttpRequestState::Aborted) {
      Call(*request, nullptr);
      continue;
    }
    request->state_ = HttpRequestState::Error;
    Call(*request, nullptr);
  }
}

}  // namespace engine
