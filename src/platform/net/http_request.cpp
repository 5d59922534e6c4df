/*
 * Gathers a request's settings on the main thread and lets it be ended early. The setters only
 * change members and don't look at the state; Abort alone reaches the transport. UseStreaming and
 * StreamToFile each undo the other's body mode, so the later call decides where the body goes.
 */
#include "platform/net/http_request.h"

#include <algorithm>
#include <cctype>

#include "platform/core/ascii.h"
#include "platform/net/http_transport.h"

namespace engine {

bool IsFinalState(HttpRequestState state) {
  switch (state) {
    case HttpRequestState::Finished:
    case HttpRequestState::Error:
    case HttpRequestState::Aborted:
    case HttpRequestState::ConnectionTimedOut:
    case HttpRequestState::TimedOut:
      return true;
    // Initial, Queued and Processing land here, and so would a new final state not listed above,
    // which Abort would then overwrite.
    default:
      return false;
  }
}

const char* HttpRequestStateName(HttpRequestState state) {
  switch (state) {
    case HttpRequestState::Initial:
      return "Initial";
    case HttpRequestState::Queued:
      return "Queued";
    case HttpRequestState::Processing:
      return "Processing";
    case HttpRequestState::Finished:
      return "Finished";
    case HttpRequestState::Error:
      return "Error";
    case HttpRequestState::Aborted:
      return "Aborted";
    case HttpRequestState::ConnectionTimedOut:
      return "ConnectionTimedOut";
    case HttpRequestState::TimedOut:
      return "TimedOut";
  }
  return "?";
}

std::shared_ptr<HttpRequest> HttpRequest::Make(std::string url, HttpMethod method,
                                               Callback callback) {
  // make_shared needs a public constructor; the private Passkey keeps outside code from naming the
  // type it takes.
  return std::make_shared<HttpRequest>(Passkey{}, std::move(url), method, std::move(callback));
}

HttpRequest::HttpRequest(Passkey, std::string url, HttpMethod method, Callback callback)
    : url_(std::move(url)), method_(method), callback_(std::move(callback)) {}

void HttpRequest::AddField(std::string name, std::string value) {
  fields_.emplace_back(std::move(name), std::move(value));
}

void HttpRequest::SetHeader(std::string name, std::string value) {
  // A replaced header keeps its place and the spelling of its first name.
  for (auto& [key, existing] : headers_) {
    if (AsciiEqualIgnoringCase(key, name)) {
      existing = std::move(value);
      return;
    }
  }
  headers_.emplace_back(std::move(name), std::move(value));
}

void HttpRequest::SetRangeHeader(std::int64_t from, std::int64_t to) {
  std::string value = "bytes=" + std::to_string(from) + "-";
  if (to >= 0) value += std::to_string(to);
  SetHeader("Range", std::move(value));
}

void HttpRequest::DisableCache() {
  SetHeader("Cache-Control", "no-cache");
}

void HttpRequest::UseStreaming(std::size_t fragmentSize) {
  fragmentSize_ = std::max<std::size_t>(fragmentSize, 1);
  filePath_.clear();
  resumeFrom_ = 0;
}

void HttpRequest::StreamToFile(std::string path, std::int64_t resumeFrom) {
  fragmentSize_ = 0;
  filePath_ = std::move(path);
  resumeFrom_ = std::max<std::int64_t>(resumeFrom, 0);
  // With 500 the request carries "bytes=500-"; 0 or a negative offset adds no Range header.
  if (resumeFrom_ > 0) SetRangeHeader(resumeFrom_);
}

void HttpRequest::Abort() {
  if (IsFinalState(state_)) return;
  // Must be read before state_ is overwritten, or an unsent request would look sent.
  const bool sent = state_ != HttpRequestState::Initial;
  state_ = HttpRequestState::Aborted;
  exception_.clear();
  if (!sent) return;
  // The weak pointer locks to null once the transport is gone; the request still ends Aborted
  // locally.
  if (auto network = network_.lock()) network->Abort(id_);
}

}  // namespace engine
