/*
 * Runs all transfers on one thread through a curl multi handle. Start and Abort queue commands
 * under mutex_ and wake the thread; Run moves jobs from commands_ to waiting_, launches them into
 * active_ and lets curl call OnHeader and OnBody. Streamed bodies and file progress go into a Box
 * per job and final results into outcomes_, and Take empties both for the caller. mutex_ covers
 * stop_, commands_, boxes_ and outcomes_, while waiting_, active_ and perServer_ are touched by
 * the network thread alone and need no lock.
 */
#include "platform/net/http_network_thread.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "platform/net/http_file_sink.h"

namespace engine {

namespace {

// Curl's receive buffer: larger than the default so a fast loopback or LAN transfer needs fewer
// callbacks per megabyte.
constexpr long kReceiveBufferBytes = 256 * 1024;
// The longest the thread sleeps in curl_multi_poll before it looks at stalls again.
constexpr int kPollMilliseconds = 50;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// %g drops trailing zeros, so 20.0 reads "20 s" and 0.5 reads "0.5 s".
std::string Seconds(double seconds) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g s", seconds);
  return buffer;
}

}  // namespace

// All that one running job needs. Curl holds raw pointers to this object, to its error buffer and
// to the POST body in `job`, so it lives behind a unique_ptr and must neither move nor go away
// while its handle is in use.
struct HttpNetworkThread::Transfer {
  HttpJob job;
  HttpNetworkThread* owner = nullptr;
  CurlEasyPtr easy;
  CurlSlistPtr headerList;
  // Starts out empty, so a first character other than NUL means curl has written a message.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  HttpResponseHead head;
  bool headPosted = false;
  std::vector<std::uint8_t> body;      // plain body
  std::vector<std::uint8_t> fragment;  // streamed fragment being filled
  Clock::time_point started;
  // Moved forward by every header line and body chunk, and on resuming from a pause; CheckStalls
  // measures idle time from it.
  Clock::time_point lastByte;
  // The network thread's own copy of the box's flag, which it can read without the lock.
  bool paused = false;
  std::unique_ptr<HttpFileSink> sink;  // a body streamed to a file
};

HttpNetworkThread::HttpNetworkThread() {
  EnsureCurlGlobalInit();
  multi_.reset(curl_multi_init());
  if (!multi_) throw std::runtime_error("cannot create the HTTP transfer handle");
  // Our own per-server limit decides what runs; curl must never hold a started transfer back
  // (that would run its time-outs while it waits), so its host limit stays off (0).
  curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, 0L);
  curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, 64L);
  // Started last, because Run uses multi_ from its first pass.
  thread_ = std::thread([this] { Run(); });
}

// The wake-up cuts the current poll short. The join must finish before multi_ is destroyed, since
// Run still removes its handles from it. Jobs that have not ended by then get no outcome.
HttpNetworkThread::~HttpNetworkThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  curl_multi_wakeup(multi_.get());
  thread_.join();
}

void HttpNetworkThread::Start(HttpJob job) {
  {
    std::lock_guard lock(mutex_);
    commands_.emplace_back(std::move(job));
  }
  curl_multi_wakeup(multi_.get());
}

void HttpNetworkThread::Abort(std::uint64_t id) {
  {
    std::lock_guard lock(mutex_);
    commands_.emplace_back(id);
  }
  curl_multi_wakeup(multi_.get());
}

// Takes effect at the next StartWaiting. A lower limit does not stop transfers already running; it
// only holds back new ones.
void HttpNetworkThread::SetMaxConnectionsPerServer(int limit) {
  maxPerServer_.store(std::max(limit, 1));
  curl_multi_wakeup(multi_.get());
}

// Everything is taken under one lock, and Finish stores a job's last fragment and its outcome
// under one lock too, so an outcome is never seen ahead of its fragments.
HttpDelivery HttpNetworkThread::Take() {
  HttpDelivery delivery;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    delivery.outcomes.swap(outcomes_);
    for (auto it = boxes_.begin(); it != boxes_.end();) {
      Box& box = it->second;
      if (!box.fragments.empty()) {
        // The head is copied, not moved, as later batches of the same job carry it again.
        delivery.fragments.push_back({it->first, box.head, std::move(box.fragments)});
        box.fragments.clear();
        box.bytes = 0;
        // Only a paused transfer gains from an early wake-up, because the space it waits for has
        // just been freed.
        wake = wake || box.paused;
      } else if (box.news) {
        // File progress has no bytes to hand over. Only the latest figures are kept, however many
        // writes took place since the last call.
        delivery.fragments.push_back({it->first, box.head, {}, box.fileStart, box.bytesWritten});
        box.news = false;
      }
      // A finished job's box goes once its last contents have been taken; the boxes of other
      // endings are erased in Finish.
      it = box.done ? boxes_.erase(it) : std::next(it);
    }
  }
  if (wake) curl_multi_wakeup(multi_.get());
  return delivery;
}

// Commands are swapped out so that the lock is free while curl runs, as the body callbacks take
// mutex_ themselves. Finished transfers are collected before stalls are checked, so one that has
// just completed is not reported as timed out.
void HttpNetworkThread::Run() {
  std::vector<Command> commands;
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) break;
      commands.swap(commands_);
    }
    RunCommands(commands);
    commands.clear();
    StartWaiting();
    ResumePaused();
    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    CollectFinished();
    CheckStalls();
    curl_multi_poll(multi_.get(), nullptr, 0, kPollMilliseconds, nullptr);
  }
  // A handle has to leave the multi handle before it is cleaned up, which clearing active_ does.
  for (auto& [id, transfer] : active_) curl_multi_remove_handle(multi_.get(), transfer->easy.get());
  active_.clear();
  waiting_.clear();
}

// Commands run in the order they were queued. A Start and an Abort of the same id in one batch
// therefore end the job while it is still waiting, before any connection is made.
void HttpNetworkThread::RunCommands(std::vector<Command>& commands) {
  for (Command& command : commands) {
    if (auto* job = std::get_if<HttpJob>(&command)) {
      waiting_.push_back(std::move(*job));
      continue;
    }
    const std::uint64_t id = std::get<std::uint64_t>(command);
    auto queued = std::find_if(waiting_.begin(), waiting_.end(),
                               [id](const HttpJob& job) { return job.id == id; });
    HttpOutcome aborted;
    aborted.id = id;
    aborted.state = HttpRequestState::Aborted;
    // A waiting job holds no server slot and no curl handle, so its outcome is simply posted; a
    // running one has to go through Finish to release both.
    if (queued != waiting_.end()) {
      waiting_.erase(queued);
      Post(std::move(aborted));
    } else if (active_.count(id) != 0) {
      Finish(id, std::move(aborted));
    }
    // Otherwise the job has ended already and its outcome is on its way.
  }
}

void HttpNetworkThread::StartWaiting() {
  if (waiting_.empty()) return;
  // Higher priority first; equal priorities go by id, which keeps the order of sending.
  std::stable_sort(waiting_.begin(), waiting_.end(), [](const HttpJob& a, const HttpJob& b) {
    return a.priority != b.priority ? a.priority > b.priority : a.id < b.id;
  });
  const int limit = maxPerServer_.load();
  // The scan goes on past servers that are full. With a limit of 6 and six transfers to one
  // server, a seventh stays in the list while a job for another server behind it is launched.
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (perServer_[it->serverKey] >= limit) {
      ++it;
      continue;
    }
    // Launch moves the job out of the list entry, so the entry is erased either way; on failure
    // Launch has already posted an Error outcome.
    Launch(*it);
    it = waiting_.erase(it);
  }
}

// Sets up the curl handle for one job and adds it to the multi handle. The server slot is counted
// and the transfer entered in active_ only once curl has accepted it, so the failure paths have
// neither to undo.
bool HttpNetworkThread::Launch(HttpJob& job) {
  auto transfer = std::make_unique<Transfer>();
  transfer->job = std::move(job);
  transfer->owner = this;
  transfer->started = transfer->lastByte = Clock::now();
  transfer->easy.reset(curl_easy_init());
  const HttpJob& j = transfer->job;
  CURL* easy = transfer->easy.get();
  if (easy == nullptr) {
    Post({j.id, HttpRequestState::Error, {}, {}, "cannot create a transfer for " + j.url});
    return false;
  }
  curl_easy_setopt(easy, CURLOPT_URL, j.url.c_str());
  // The same two schemes are allowed for redirects, so a redirect to any other scheme fails.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for its time-outs, which would not suit a process with several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  // Curl reads -1 as no limit at all, so negative values become 0, which follows no redirect.
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(std::max(j.options.maxRedirects, 0)));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!j.options.caInfoFile.empty())
    curl_easy_setopt(easy, CURLOPT_CAINFO, j.options.caInfoFile.c_str());
  // Curl takes 0 as "use the built-in default", so the least is 1 ms: 0.0004 s rounds to 0 and
  // becomes 1.
  const long connectMs =
      std::max(1L, static_cast<long>(std::lround(j.options.connectTimeoutSeconds * 1000.0)));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpNetworkThread::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpNetworkThread::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
  switch (j.method) {
    case HttpMethod::Get:
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      break;
    case HttpMethod::Head:
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
      break;
    case HttpMethod::Post:
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(j.body.size()));
      // Curl does not copy this data. `j` refers to the job inside the transfer, so the body stays
      // in place until the transfer ends. The explicit size keeps curl from measuring it as a C
      // string.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, j.body.c_str());
      break;
  }
  curl_slist* list = nullptr;
  // Appending to a list returns the same first node, so the owner must release it before taking it
  // again; a plain reset would free the list still in use. If appending fails, the list built so
  // far stays owned.
  auto append = [&](const std::string& line) {
    if (curl_slist* grown = curl_slist_append(list, line.c_str())) {
      list = grown;
      transfer->headerList.release();
      transfer->headerList.reset(list);
    }
  };
  bool hasContentType = false;
  for (const auto& [name, value] : j.headers) {
    // "Name;" is how curl is told to send a header with an empty value.
    append(value.empty() ? name + ";" : name + ": " + value);
    if (AsciiEqualIgnoringCase(name, "Content-Type")) hasContentType = true;
  }
  if (j.method == HttpMethod::Post) {
    if (!hasContentType) append("Content-Type: application/x-www-form-urlencoded");
    append("Expect:");  // no 100-continue round trip
  }
  if (list != nullptr) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

  if (!j.filePath.empty())
    transfer->sink = std::make_unique<HttpFileSink>(j.filePath, j.resumeFrom);
  if (j.fragmentSize > 0 || transfer->sink) {
    std::lock_guard lock(mutex_);
    boxes_[j.id];
  }
  if (curl_multi_add_handle(multi_.get(), easy) != CURLM_OK) {
    {
      std::lock_guard lock(mutex_);
      boxes_.erase(j.id);
    }
    Post({j.id, HttpRequestState::Error, {}, {}, "cannot start the transfer for " + j.url});
    return false;
  }
  // Finish gives this slot back.
  ++perServer_[j.serverKey];
  const std::uint64_t id = j.id;
  active_.emplace(id, std::move(transfer));
  return true;
}

// Resumes transfers that ConsumeBody held back, once Take has brought the queued bytes below
// kPauseBytes. Both pause flags are cleared and the lock is released before curl is told, since
// OnBody may run within that call, lock mutex_ and set the flags again.
void HttpNetworkThread::ResumePaused() {
  for (auto& [id, transfer] : active_) {
    if (!transfer->paused) continue;
    bool room = false;
    {
      std::lock_guard lock(mutex_);
      Box& box = boxes_[id];
      room = box.bytes < kPauseBytes;
      if (room) box.paused = false;
    }
    if (!room) continue;
    transfer->paused = false;
    // The time spent paused must not count as a stall.
    transfer->lastByte = Clock::now();
    // May call OnBody at once, which may pause the transfer again.
    curl_easy_pause(transfer->easy.get(), CURLPAUSE_CONT);
  }
}

void HttpNetworkThread::CollectFinished() {
  // Messages are gathered first because Finish removes handles from the multi handle, and a
  // CURLMsg does not outlive that.
  std::vector<std::pair<Transfer*, CURLcode>> done;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    char* raw = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
    done.emplace_back(reinterpret_cast<Transfer*>(raw), message->data.result);
  }
  for (auto [transfer, code] : done) {
    const HttpJob& job = transfer->job;
    HttpOutcome outcome;
    outcome.id = job.id;
    // Tells a refusal from a connection that ran out of time, as curl may report both as
    // CURLE_COULDNT_CONNECT. With a 20 s limit, failing after 19.96 s counts as a time-out thanks
    // to the 0.05 s of slack, and failing after 3 s as refused.
    const double elapsed = std::chrono::duration<double>(Clock::now() - transfer->started).count();
    // Stays 0 while no connection was made, which separates a connect time-out from one during the
    // transfer.
    curl_off_t connectTime = 0;
    curl_easy_getinfo(transfer->easy.get(), CURLINFO_CONNECT_TIME_T, &connectTime);
    const std::string server = job.host + ":" + std::to_string(job.port);
    if (code == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(transfer->easy.get(), CURLINFO_RESPONSE_CODE, &status);
      outcome.state = HttpRequestState::Finished;
      outcome.head = std::move(transfer->head);
      outcome.head.status = static_cast<int>(status);
      outcome.data = std::move(transfer->body);
    } else if (code == CURLE_OPERATION_TIMEDOUT && connectTime == 0) {
      outcome.state = HttpRequestState::ConnectionTimedOut;
      outcome.error =
          "no connection to " + server + " within " + Seconds(job.options.connectTimeoutSeconds);
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
      outcome.state = HttpRequestState::TimedOut;
      outcome.error = "transfer from " + server + " timed out";
    } else if (code == CURLE_COULDNT_CONNECT &&
               elapsed + 0.05 >= job.options.connectTimeoutSeconds) {
      outcome.state = HttpRequestState::ConnectionTimedOut;
      outcome.error =
          "no connection to " + server + " within " + Seconds(job.options.connectTimeoutSeconds);
    } else if (code == CURLE_COULDNT_CONNECT) {
      outcome.state = HttpRequestState::Error;
      outcome.error = "connection refused: " + server;
    } else if (code == CURLE_TOO_MANY_REDIRECTS) {
      outcome.state = HttpRequestState::Error;
      outcome.error = "too many redirects (more than " + std::to_string(job.options.maxRedirects) +
                      ") from " + job.url;
    } else {
      outcome.state = HttpRequestState::Error;
      outcome.error = curl_easy_strerror(code);
      if (transfer->errorBuffer[0] != '\0') {
        outcome.error += std::string(": ") + transfer->errorBuffer;
      }
    }
    // Finish destroys the transfer and `job` with it, so neither may be used after this call.
    Finish(job.id, std::move(outcome));
  }
}

// Curl is given no stall limit, so idle time is measured here, once per pass of Run. Paused
// transfers are skipped, because it is the reader that holds them up and not the server.
void HttpNetworkThread::CheckStalls() {
  const auto now = Clock::now();
  // Only ids are collected in the loop, since Finish erases from active_ and would break the
  // iteration.
  std::vector<std::uint64_t> stalled;
  for (auto& [id, transfer] : active_) {
    if (transfer->paused) continue;
    const HttpClientOptions& options = transfer->job.options;
    curl_off_t connectTime = 0;
    curl_easy_getinfo(transfer->easy.get(), CURLINFO_CONNECT_TIME_T, &connectTime);
    const double sinceStart = std::chrono::duration<double>(now - transfer->started).count();
    // Until connected the connect time-out is the one that applies.
    if (connectTime == 0 && sinceStart < options.connectTimeoutSeconds) continue;
    const double idle = std::chrono::duration<double>(now - transfer->lastByte).count();
    if (idle >= options.stallTimeoutSeconds) stalled.push_back(id);
  }
  for (std::uint64_t id : stalled) {
    // Valid only until Finish below, so the message is built first.
    const Transfer& transfer = *active_.at(id);
    HttpOutcome outcome;
    outcome.id = id;
    outcome.state = HttpRequestState::TimedOut;
    outcome.error = "no data from " + transfer.job.host + ":" + std::to_string(transfer.job.port) +
                    " for " + Seconds(transfer.job.options.stallTimeoutSeconds);
    Finish(id, std::move(outcome));
  }
}

// The one way out for a running transfer, whether it completed, failed, stalled or was aborted. It
// detaches the handle, frees the server slot, closes the file, posts the outcome and destroys the
// transfer last, as every earlier step still uses it.
void HttpNetworkThread::Finish(std::uint64_t id, HttpOutcome outcome) {
  auto it = active_.find(id);
  if (it == active_.end()) {
    Post(std::move(outcome));
    return;
  }
  Transfer& transfer = *it->second;
  // Done first, so curl works no further on this transfer while it is taken apart.
  curl_multi_remove_handle(multi_.get(), transfer.easy.get());
  --perServer_[transfer.job.serverKey];
  // Closed before the outcome is posted: the game may move the file once it has the outcome.
  if (transfer.sink) CloseFile(transfer, outcome);
  {
    std::lock_guard lock(mutex_);
    if (transfer.job.fragmentSize > 0 || transfer.sink) {
      if (outcome.state == HttpRequestState::Finished) {
        Box& box = boxes_[id];
        box.head = outcome.head;
        // The rest of the body that did not fill a fragment: with a size of 1000, a body of 2500
        // bytes leaves 500 here.
        if (!transfer.fragment.empty()) {
          box.bytes += transfer.fragment.size();
          box.fragments.push_back(std::move(transfer.fragment));
        }
        // Lets Take erase the box after handing over what is in it.
        box.done = true;
      } else {
        boxes_.erase(id);  // nothing more of this body reaches the game
      }
    }
    outcomes_.push_back(std::move(outcome));
  }
  active_.erase(it);
}

void HttpNetworkThread::Post(HttpOutcome outcome) {
  std::lock_guard lock(mutex_);
  outcomes_.push_back(std::move(outcome));
}

// Curl calls this for each header line, including the blank one at the end, which adds nothing.
// Returning anything but `length` would make curl end the transfer.
std::size_t HttpNetworkThread::OnHeader(char* data, std::size_t size, std::size_t count,
                                        void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer.lastByte = Clock::now();
  const std::string_view line = Trim(std::string_view(data, length));
  if (line.substr(0, 5) == "HTTP/") {
    // A new status line: a redirect or an interim response came before; start over.
    transfer.head = {};
    // In "HTTP/1.1 404 Not Found" the code starts after the first space and ends at the next,
    // giving 404 and "Not Found". "HTTP/2 200" has no second space, so its reason stays empty.
    const std::size_t codeStart = line.find(' ');
    if (codeStart != std::string_view::npos) {
      std::string_view rest = line.substr(codeStart + 1);
      const std::size_t codeEnd = rest.find(' ');
      const std::string_view code = rest.substr(0, codeEnd);
      int status = 0;
      for (char c : code) {
        if (c < '0' || c > '9') break;
        status = status * 10 + (c - '0');
      }
      transfer.head.status = status;
      if (codeEnd != std::string_view::npos) transfer.head.reason = Trim(rest.substr(codeEnd + 1));
    }
  } else if (!line.empty()) {
    // Splits at the first colon, so a value with colons of its own, such as a URL, stays whole.
    // Repeated names are kept as separate entries in the order received.
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) {
      transfer.head.headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                         std::string(Trim(line.substr(colon + 1))));
    }
  }
  return length;
}

std::size_t HttpNetworkThread::OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.lastByte = Clock::now();
  return transfer.owner->ConsumeBody(transfer, data, size * count);
}

// Closes the file and puts the sink's result into the outcome. When a write failed, curl's own
// Error is replaced by the sink's text; an abort or time-out keeps its state even if closing
// fails.
void HttpNetworkThread::CloseFile(Transfer& transfer, HttpOutcome& outcome) {
  HttpFileSink& sink = *transfer.sink;
  const bool finished = outcome.state == HttpRequestState::Finished;
  // A response without a body still decides what the file holds (an empty 200 empties it).
  if (finished)
    sink.Begin(outcome.head.status, FirstHeaderValue(outcome.head.headers, "Content-Range"));
  // Begin's result needs no test above: a failure stays recorded in the sink, and Close then
  // returns false.
  const bool closed = sink.Close();
  if (!closed && (finished || outcome.state == HttpRequestState::Error)) {
    outcome.state = HttpRequestState::Error;
    outcome.error = sink.error();
    outcome.head = {};
  }
  // Holds bytes only for a non-2xx response; for a body that went into the file it is empty.
  if (outcome.state == HttpRequestState::Finished) outcome.data = std::move(sink.keptBody());
  outcome.fileStart = sink.start();
  outcome.bytesWritten = sink.written();
}

// Writes straight to the file before taking the lock, so a slow disk does not hold up Take. The
// box receives only the progress figures and no bytes, which is why this path never pauses.
std::size_t HttpNetworkThread::ConsumeIntoFile(Transfer& transfer, const char* data,
                                               std::size_t length) {
  HttpFileSink& sink = *transfer.sink;
  // The first chunk settles what happens to the file; by then the head is the final one, after any
  // redirects.
  const bool first = !sink.begun();
  if (first) {
    long status = 0;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    transfer.head.status = static_cast<int>(status);
    if (!sink.Begin(transfer.head.status, FirstHeaderValue(transfer.head.headers, "Content-Range")))
      return 0;
  }
  // A write that fails ends the transfer (curl reports a write error, replaced by the
  // system's text in CloseFile).
  if (!sink.Write(data, length)) return 0;
  std::lock_guard lock(mutex_);
  Box& box = boxes_[transfer.job.id];
  if (first) box.head = transfer.head;
  box.fileStart = sink.start();
  box.bytesWritten = sink.written();
  box.news = true;
  return length;
}

// Sends a chunk one of three ways: into the file, onto the plain body, or cut into fragments for
// the box. Returning less than `length` would make curl fail the transfer, apart from the special
// pause value.
std::size_t HttpNetworkThread::ConsumeBody(Transfer& transfer, const char* data,
                                           std::size_t length) {
  if (transfer.sink) return ConsumeIntoFile(transfer, data, length);
  const std::size_t fragmentSize = transfer.job.fragmentSize;
  // Same element type on both sides, so the copies below are plain memmoves.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  if (fragmentSize == 0) {
    transfer.body.insert(transfer.body.end(), bytes, bytes + length);
    return length;
  }
  {
    std::lock_guard lock(mutex_);
    Box& box = boxes_[transfer.job.id];
    // Tested before any byte is used; otherwise the chunk curl repeats on resume would be stored
    // twice. As the test comes only on entry, one chunk may take the box past kPauseBytes.
    if (box.bytes >= kPauseBytes) {
      // The game is behind: hold the transfer until it takes what is queued. Curl hands this
      // same data over again on resume.
      box.paused = true;
      transfer.paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
  }
  std::vector<std::vector<std::uint8_t>> ready;
  std::size_t readyBytes = 0;
  std::size_t offset = 0;
  // With a fragment size of 1000, 700 bytes already held and 1500 arriving, the loop takes 300 and
  // then 1000, completing two fragments, and keeps the last 200 for the next call.
  while (offset < length) {
    if (transfer.fragment.capacity() < fragmentSize) transfer.fragment.reserve(fragmentSize);
    const std::size_t take = std::min(fragmentSize - transfer.fragment.size(), length - offset);
    transfer.fragment.insert(transfer.fragment.end(), bytes + offset, bytes + offset + take);
    offset += take;
    if (transfer.fragment.size() == fragmentSize) {
      readyBytes += fragmentSize;
      ready.push_back(std::move(transfer.fragment));
      // A moved-from vector has no guaranteed contents, so a fresh one makes the next fragment
      // start empty.
      transfer.fragment = {};
    }
  }
  // The lock is taken only when there is something to hand over. The head goes into the box with
  // the first body bytes, and Take passes it on along with the first fragment.
  if (!ready.empty() || !transfer.headPosted) {
    std::lock_guard lock(mutex_);
    Box& box = boxes_[transfer.job.id];
    if (!transfer.headPosted) {
      long status = 0;
      curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
      box.head = transfer.head;
      box.head.status = static_cast<int>(status);
      transfer.headPosted = true;
    }
    box.bytes += readyBytes;
    for (auto& fragment : ready) box.fragments.push_back(std::move(fragment));
  }
  return length;
}

}  // namespace engine
