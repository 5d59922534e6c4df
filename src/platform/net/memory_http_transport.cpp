/*
 * Plays the server's side of HTTP inside the process. Start asks the handler for an answer and
 * queues an exchange, and nothing reaches the client until Take passes each ready exchange to
 * Deliver. An exchange stays queued, with its offsets and open file, while it is held; Answer or
 * Release makes it ready again. Abort removes it at once and parks its outcome in a separate list
 * for the next Take. There is no locking, so all calls must come from one thread.
 */
#include "platform/net/memory_http_transport.h"

#include <algorithm>

namespace engine {

MemoryHttpAnswer MemoryHttpAnswer::Ok(std::string body) {
  MemoryHttpAnswer answer;
  answer.body = std::move(body);
  return answer;
}

// Only 200 gets a reason phrase; for other codes it is left empty, and a test that needs one sets
// `reason` itself.
MemoryHttpAnswer MemoryHttpAnswer::Status(int status, std::string body) {
  MemoryHttpAnswer answer;
  answer.status = status;
  answer.reason = status == 200 ? "OK" : "";
  answer.body = std::move(body);
  return answer;
}

// Status and reason are reset because their defaults describe a 200 response, which a failed
// request never had.
MemoryHttpAnswer MemoryHttpAnswer::Failure(HttpRequestState state, std::string error) {
  MemoryHttpAnswer answer;
  answer.state = state;
  answer.status = 0;
  answer.reason.clear();
  answer.error = std::move(error);
  return answer;
}

MemoryHttpAnswer MemoryHttpAnswer::BrokenAt(MemoryHttpAnswer answer, std::size_t bytes,
                                            std::string error) {
  answer.breakAt = bytes;
  answer.error = std::move(error);
  return answer;
}

std::vector<std::uint64_t> MemoryHttpTransport::held() const {
  std::vector<std::uint64_t> ids;
  for (const auto& exchange : exchanges_) {
    // Take clears `ready` before delivering, so an exchange stopped at its `holdAt` looks the same
    // here as one without an answer.
    if (!exchange->ready) ids.push_back(exchange->job.id);
  }
  return ids;
}

bool MemoryHttpTransport::Answer(std::uint64_t id, MemoryHttpAnswer answer) {
  for (const auto& exchange : exchanges_) {
    // An exchange that already has an answer is skipped, so an answer cannot be replaced.
    if (exchange->job.id != id || exchange->answer) continue;
    exchange->answer = std::move(answer);
    exchange->ready = true;
    return true;
  }
  return false;
}

bool MemoryHttpTransport::Release(std::uint64_t id) {
  for (const auto& exchange : exchanges_) {
    if (exchange->job.id != id || !exchange->answer) continue;
    // Without this, the next Deliver could stop at the same offset again.
    exchange->answer->holdAt = std::string::npos;
    exchange->ready = true;
    return true;
  }
  return false;
}

void MemoryHttpTransport::Start(HttpJob job) {
  requests_.push_back(job);
  auto exchange = std::make_unique<Exchange>();
  // The handler must see the job before it is moved into the exchange below; `requests_` has its
  // own copy by then.
  exchange->answer = handler_ ? handler_(job) : std::optional(MemoryHttpAnswer::Status(404));
  exchange->ready = exchange->answer.has_value();
  exchange->job = std::move(job);
  exchanges_.push_back(std::move(exchange));
}

void MemoryHttpTransport::Abort(std::uint64_t id) {
  auto it = std::find_if(exchanges_.begin(), exchanges_.end(),
                         [id](const auto& exchange) { return exchange->job.id == id; });
  // An unknown or already ended id is ignored, which keeps a request from getting a second
  // outcome.
  if (it == exchanges_.end()) return;
  HttpOutcome outcome;
  outcome.id = id;
  outcome.state = HttpRequestState::Aborted;
  if (HttpFileSink* sink = (*it)->sink.get()) {
    // Closed before the outcome, as on the network: the file keeps what it got.
    sink->Close();
    outcome.fileStart = sink->start();
    outcome.bytesWritten = sink->written();
  }
  aborted_.push_back(std::move(outcome));
  exchanges_.erase(it);
}

HttpDelivery MemoryHttpTransport::Take() {
  HttpDelivery delivery;
  for (HttpOutcome& outcome : aborted_) delivery.outcomes.push_back(std::move(outcome));
  aborted_.clear();
  std::erase_if(exchanges_, [&](const auto& exchange) {
    if (!exchange->ready) return false;
    // Cleared before Deliver so that an exchange which returns false waits for Release instead of
    // being delivered again on the next Take.
    exchange->ready = false;
    return Deliver(*exchange, delivery);
  });
  return delivery;
}

bool MemoryHttpTransport::Deliver(Exchange& exchange, HttpDelivery& delivery) {
  const HttpJob& job = exchange.job;
  MemoryHttpAnswer& answer = *exchange.answer;
  HttpOutcome outcome;
  outcome.id = job.id;
  if (answer.state != HttpRequestState::Finished) {
    // Failed before any byte of a response: no file is touched.
    outcome.state = answer.state;
    outcome.error = answer.error;
    delivery.outcomes.push_back(std::move(outcome));
    return true;
  }
  // A HEAD answer has no body, whatever the handler gave.
  const std::string_view body =
      job.method == HttpMethod::Head ? std::string_view() : std::string_view(answer.body);
  std::size_t end = body.size();
  bool broken = false;
  bool holding = false;
  // Only an offset short of the body's end breaks the transfer.
  if (answer.breakAt < end) {
    end = answer.breakAt;
    broken = true;
  }
  // A hold before the break wins for now. With 10 bytes, `holdAt` 4 and `breakAt` 7, the first
  // Take stops at 4; after Release the next one covers bytes 4 to 6 and then fails.
  if (answer.holdAt != std::string::npos && answer.holdAt >= exchange.sent && answer.holdAt < end) {
    end = answer.holdAt;
    broken = false;
    holding = true;
  }
  const HttpResponseHead head{answer.status, answer.reason, answer.headers};
  const std::size_t from = exchange.sent;
  exchange.sent = end;
  // Returns true so that Take drops the exchange. The response head is filled in only for a
  // finished request.
  const auto fail = [&](HttpRequestState state, std::string error) {
    outcome.state = state;
    outcome.error = std::move(error);
    delivery.outcomes.push_back(std::move(outcome));
    return true;
  };

  if (!job.filePath.empty()) {
    if (!exchange.sink)
      exchange.sink = std::make_unique<HttpFileSink>(job.filePath, job.resumeFrom);
    HttpFileSink& sink = *exchange.sink;
    const std::string contentRange = FirstHeaderValue(answer.headers, "Content-Range");
    if (end > from) {
      if (!sink.Begin(answer.status, contentRange) || !sink.Write(body.data() + from, end - from)) {
        sink.Close();
        outcome.fileStart = sink.start();
        outcome.bytesWritten = sink.written();
        return fail(HttpRequestState::Error, sink.error());
      }
      // The fragment list is empty because the bytes went to the file; the client gets just the
      // head and the file's position.
      delivery.fragments.push_back({job.id, head, {}, sink.start(), sink.written()});
    }
    if (holding) return false;
    // A response without a body still decides what the file holds (an empty 200 empties it).
    if (!broken) sink.Begin(answer.status, contentRange);
    // The file is closed before its outcome is queued, and a failed close is reported ahead of a
    // planned break.
    const bool closed = sink.Close();
    outcome.fileStart = sink.start();
    outcome.bytesWritten = sink.written();
    if (!closed) return fail(HttpRequestState::Error, sink.error());
    if (broken) return fail(answer.breakState, answer.error);
    outcome.data = std::move(sink.keptBody());
  } else if (job.fragmentSize > 0) {
    // Only whole fragments are handed over while more is to come.
    const std::size_t size = job.fragmentSize;
    // With fragments of 4 and a body of 10 held at 6, this gives 4: one fragment goes out and two
    // bytes wait. After Release it gives 10, so pieces of 4 and 2 follow. On a break at 6 those
    // two bytes are dropped.
    const std::size_t upTo =
        holding || broken ? exchange.fragmentsSent + (end - exchange.fragmentsSent) / size * size
                          : end;
    HttpFragments batch;
    batch.id = job.id;
    batch.head = head;
    for (std::size_t at = exchange.fragmentsSent; at < upTo; at += size) {
      const std::string_view piece = body.substr(at, std::min(size, upTo - at));
      batch.fragments.emplace_back(piece.begin(), piece.end());
    }
    exchange.fragmentsSent = upTo;
    if (!batch.fragments.empty()) delivery.fragments.push_back(std::move(batch));
    if (holding) return false;
    if (broken) return fail(answer.breakState, answer.error);
  } else {
    // A buffered request delivers nothing while held, so the whole body is copied from its start
    // once it completes.
    if (holding) return false;
    if (broken) return fail(answer.breakState, answer.error);
    outcome.data.assign(body.begin(), body.end());
  }
  outcome.state = HttpRequestState::Finished;
  outcome.head = head;
  delivery.outcomes.push_back(std::move(outcome));
  return true;
}

}  // namespace engine
