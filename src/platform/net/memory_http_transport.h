#pragma once

// An HTTP transport that answers from memory: a handler given each request's job says what the
// server would have said, and the answer reaches the client on its next Take(), that is in
// the next frame's Completions phase. No socket and no thread: a test that steps the engine
// sees every answer at a game time fixed by its own frames, whatever the machine's speed.
//
// A handler may also hold a request unanswered (it returns no answer); the test answers it
// later with Answer(), or it stays in flight until it is aborted. Held and undelivered
// requests count as what the client has in flight, as with the network.
//
//   auto transport = std::make_shared<MemoryHttpTransport>();
//   transport->SetHandler([](const HttpJob& job) { return MemoryHttpAnswer::Ok("{}"); });
//   engine.SetService(std::make_shared<HttpClient>(engine, transport));
//
// Streamed requests get the body cut into fragments of their fragment size, in the same
// delivery as the outcome. A request streamed to a file (HttpRequest::StreamToFile) has its
// body written by the same HttpFileSink as on the network thread, so the file ends up as it
// would: a 206 from the offset asked for continues it, a 200 starts it over, any other answer
// leaves it as it was, and a write that fails ends the request with the system's text.
//
// An answer may also stop part way: `holdAt` delivers the body up to that offset and then holds
// the request until Release() (a server that stops sending), and `breakAt` ends it with a
// failure after that many bytes (a dropped connection; what was written stays in the file).
// Main thread only (Start and Abort too, unlike the network's).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/http_file_sink.h"
#include "platform/net/http_transport.h"

namespace engine {

struct MemoryHttpAnswer {
  // Finished (any status), or one of the failures Error, ConnectionTimedOut and TimedOut.
  HttpRequestState state = HttpRequestState::Finished;
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The failure's message.
  std::string error;
  // Not npos: the body stops at this offset until the test calls Release().
  std::size_t holdAt = std::string::npos;
  // Not npos: the connection breaks after this many body bytes; the request ends with
  // `breakState` and `error`.
  std::size_t breakAt = std::string::npos;
  HttpRequestState breakState = HttpRequestState::Error;

  static MemoryHttpAnswer Ok(std::string body);
  static MemoryHttpAnswer Status(int status, std::string body = {});
  static MemoryHttpAnswer Failure(HttpRequestState state, std::string error);
  // `answer` with its connection broken after `bytes` body bytes.
  static MemoryHttpAnswer BrokenAt(MemoryHttpAnswer answer, std::size_t bytes, std::string error);
};

class MemoryHttpTransport : public HttpTransport {
 public:
  // No answer: the request is held until Answer() or an abort.
  using Handler = std::function<std::optional<MemoryHttpAnswer>(const HttpJob&)>;

  // Without a handler every request is answered 404.
  void SetHandler(Handler handler) { handler_ = std::move(handler); }

  // Every job started, in order.
  const std::vector<HttpJob>& requests() const { return requests_; }
  // The ids of the held requests (unanswered, or stopped at their `holdAt`), oldest first.
  std::vector<std::uint64_t> held() const;
  // Answers a request held unanswered (delivered on the next Take); false when `id` is not one.
  bool Answer(std::uint64_t id, MemoryHttpAnswer answer);
  // Lets a request stopped at its `holdAt` go on with the rest of its body on the next Take;
  // false when `id` is not one.
  bool Release(std::uint64_t id);

  void Start(HttpJob job) override;
  void Abort(std::uint64_t id) override;
  void SetMaxConnectionsPerServer(int) override {}
  HttpDelivery Take() override;

 private:
  // A request between its start and its outcome.
  struct Exchange {
    HttpJob job;
    std::optional<MemoryHttpAnswer> answer;  // none: held unanswered
    bool ready = false;                      // has something for the next Take
    std::size_t sent = 0;                    // body bytes delivered so far
    std::size_t fragmentsSent = 0;           // of those, handed over as whole fragments
    std::unique_ptr<HttpFileSink> sink;
  };
  // Delivers what `exchange` has ready; true when it has ended.
  bool Deliver(Exchange& exchange, HttpDelivery& delivery);

  Handler handler_;
  std::vector<HttpJob> requests_;
  std::vector<std::unique_ptr<Exchange>> exchanges_;
  std::vector<HttpOutcome> aborted_;
};

}  // namespace engine
