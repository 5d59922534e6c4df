#pragma once

// One HTTP request: built on the main thread, sent through HttpClient::Send, answered through
// its callback, which always runs on the main thread in the engine's Completions phase.
//
// Life of a request: Initial (being built) -> Queued (sent; waiting for a connection slot or
// transferring) -> [Processing (a streamed body is arriving)] -> one final state:
//   Finished            a response arrived (any status: 404 is Finished too); Response() is set
//   Error               the request failed; Exception() says why
//   Aborted             Abort() was called
//   ConnectionTimedOut  no connection within the connect time-out
//   TimedOut            no data received for the stall time-out
// The callback is called once with the final state, and for a streamed request also with
// Processing, at most once per frame, whenever new fragments are ready. The response pointer
// given to the callback is the same as Response() and is null for every final state except
// Finished.
//
// Every member is for the main thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/http_response.h"

namespace engine {

class HttpTransport;

enum class HttpMethod { Get, Post, Head };

enum class HttpRequestState {
  Initial,
  Queued,
  Processing,
  Finished,
  Error,
  Aborted,
  ConnectionTimedOut,
  TimedOut,
};

// True for the five states a request ends in.
bool IsFinalState(HttpRequestState state);
// "Initial", "Queued", ... for messages.
const char* HttpRequestStateName(HttpRequestState state);

class HttpRequest {
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  using Callback = std::function<void(HttpRequest&, HttpResponse*)>;
  using Field = std::pair<std::string, std::string>;

  static std::shared_ptr<HttpRequest> Make(std::string url, HttpMethod method, Callback callback);
  HttpRequest(Passkey, std::string url, HttpMethod method, Callback callback);
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // A form field. The fields, URL-encoded in the order added, make the body of a POST
  // ("a=1&b=x+y"), sent as application/x-www-form-urlencoded. Ignored for GET and HEAD.
  void AddField(std::string name, std::string value);
  // Sets a request header, replacing an earlier one of the same name (compared without regard
  // to case). Header values are never written to the log.
  void SetHeader(std::string name, std::string value);
  // Asks for a byte range of the resource: "bytes=from-" when `to` is negative, else
  // "bytes=from-to" (both inclusive).
  void SetRangeHeader(std::int64_t from, std::int64_t to = -1);
  // Sends "Cache-Control: no-cache".
  void DisableCache();
  // Delivers the body in fragments of `fragmentSize` bytes (the last one shorter) through
  // Processing callbacks instead of keeping it whole; see HttpResponse::GetStreamedFragments.
  // A size of 0 is taken as 1.
  void UseStreaming(std::size_t fragmentSize);
  // Has the network thread write the body straight into the file at `path` as it arrives, in
  // place of UseStreaming: the game gets Processing callbacks with the count of bytes written
  // (HttpResponse::BytesWritten) and no fragments, so a download runs at disk speed whatever
  // the frame rate. With `resumeFrom` > 0 the request asks for "bytes=resumeFrom-" and a 206
  // from exactly there continues the file; a 200 starts it over; a 206 from elsewhere and every
  // non-2xx status leave the file as it was (HttpResponse::FileStart is then -1, and Data()
  // holds the start of a non-2xx body). The file is closed before the final callback. Bytes
  // received before a broken connection stay in the file. See http_file_sink.h.
  void StreamToFile(std::string path, std::int64_t resumeFrom = 0);

  // Stops the request at any time; it ends Aborted. Once sent, its callback may still come once
  // more, with the state Aborted and no response; no body data is delivered after this call.
  // Does nothing once the request has ended.
  void Abort();

  HttpRequestState State() const { return state_; }
  // The reason for Error, ConnectionTimedOut and TimedOut; empty otherwise.
  const std::string& Exception() const { return exception_; }
  const std::string& Uri() const { return url_; }
  HttpMethod Method() const { return method_; }
  // Null until the response began to arrive, and for Error and the time-outs.
  HttpResponse* Response() { return response_.get(); }

  const std::vector<Field>& fields() const { return fields_; }
  const std::vector<Field>& requestHeaders() const { return headers_; }
  // 0 when the body is not streamed.
  std::size_t fragmentSize() const { return fragmentSize_; }
  // Empty unless the body is streamed to a file.
  const std::string& filePath() const { return filePath_; }

  // Requests with a higher priority start first when the per-server connection limit holds
  // requests back; equal priorities start in the order sent. Read when the request is sent.
  int Priority = 0;

 private:
  friend class HttpClient;

  std::string url_;
  HttpMethod method_;
  Callback callback_;
  std::vector<Field> fields_;
  std::vector<Field> headers_;
  std::size_t fragmentSize_ = 0;
  std::string filePath_;
  std::int64_t resumeFrom_ = 0;
  HttpRequestState state_ = HttpRequestState::Initial;
  std::string exception_;
  std::unique_ptr<HttpResponse> response_;
  // Set by the client when sent: where aborts go.
  std::weak_ptr<HttpTransport> network_;
  std::uint64_t id_ = 0;
};

}  // namespace engine
