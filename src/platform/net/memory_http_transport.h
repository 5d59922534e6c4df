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
// Streamed requests get the body cut into fragments of their fragment size, all in the same
// delivery as the outcome. Main thread only (Start and Abort too, unlike the network's).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

  static MemoryHttpAnswer Ok(std::string body);
  static MemoryHttpAnswer Status(int status, std::string body = {});
  static MemoryHttpAnswer Failure(HttpRequestState state, std::string error);
};

class MemoryHttpTransport : public HttpTransport {
 public:
  // No answer: the request is held until Answer() or an abort.
  using Handler = std::function<std::optional<MemoryHttpAnswer>(const HttpJob&)>;

  // Without a handler every request is answered 404.
  void SetHandler(Handler handler) { handler_ = std::move(handler); }

  // Every job started, in order.
  const std::vector<HttpJob>& requests() const { return requests_; }
  // The ids of the held requests, oldest first.
  std::vector<std::uint64_t> held() const;
  // Answers a held request (delivered on the next Take); false when `id` is not held.
  bool Answer(std::uint64_t id, MemoryHttpAnswer answer);

  void Start(HttpJob job) override;
  void Abort(std::uint64_t id) override;
  void SetMaxConnectionsPerServer(int) override {}
  HttpDelivery Take() override;

 private:
  struct Ready {
    HttpJob job;
    MemoryHttpAnswer answer;
  };

  Handler handler_;
  std::vector<HttpJob> requests_;
  std::vector<HttpJob> held_;
  std::vector<Ready> ready_;
  std::vector<std::uint64_t> aborted_;
};

}  // namespace engine
