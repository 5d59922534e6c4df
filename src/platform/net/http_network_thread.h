#pragma once

// The thread that runs every transfer of an HttpClient on one curl multi handle, so transfers
// move at network speed whatever the frame rate is.
//
// The main thread hands it jobs and aborts (Start, Abort) and collects what it produced (Take);
// both sides meet only through the queues below, under one mutex, and curl_multi_wakeup rouses
// the thread when something was queued. Every job started ends with exactly one HttpOutcome,
// unless the thread is destroyed first, in which case nothing more comes out.
//
// Scheduling: at most maxConnectionsPerServer transfers run per server (scheme, host and port);
// the rest wait here, highest priority first, then in the order started. The wait does not
// count against any time-out, because curl only sees a request once it may run.
//
// Flow control: a streamed transfer whose undelivered fragments exceed kPauseBytes is paused
// until the main thread takes them, so a long download does not pile up in memory. A body
// streamed to a file is written here as it arrives and never paused; the main thread only
// hears how far it got.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/ascii.h"
#include "platform/net/curl_handles.h"
#include "platform/net/http_client_options.h"
#include "platform/net/http_request.h"

namespace engine {

// What the network thread needs to run one request (a copy: the request itself stays on the
// main thread).
struct HttpJob {
  std::uint64_t id = 0;
  std::string url;
  HttpMethod method = HttpMethod::Get;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;              // form body of a POST
  std::size_t fragmentSize = 0;  // 0: keep the body whole
  std::string filePath;          // not empty: the body goes into this file (http_file_sink.h)
  std::int64_t resumeFrom = 0;
  int priority = 0;
  std::string serverKey;
  std::string host;
  int port = 0;
  HttpClientOptions options;
};

// The status line and headers of the final response.
struct HttpResponseHead {
  int status = 0;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The value of the first of `headers` named `name` (in any case); empty when there is none.
inline std::string FirstHeaderValue(const std::vector<std::pair<std::string, std::string>>& headers,
                                    std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (AsciiEqualIgnoringCase(key, name)) return value;
  }
  return {};
}

// How a job ended.
struct HttpOutcome {
  std::uint64_t id = 0;
  HttpRequestState state = HttpRequestState::Error;
  HttpResponseHead head;           // Finished only
  std::vector<std::uint8_t> data;  // Finished, plain body only (for a file: a non-2xx body)
  std::string error;               // Error and the time-outs
  std::int64_t fileStart = -1;     // a body streamed to a file: as HttpResponse::FileStart
  std::int64_t bytesWritten = 0;
};

// Fragments of a streamed body ready for the main thread, with the response head.
struct HttpFragments {
  std::uint64_t id = 0;
  HttpResponseHead head;
  std::vector<std::vector<std::uint8_t>> fragments;
  std::int64_t fileStart = -1;  // a body streamed to a file: where it starts and how much is in
  std::int64_t bytesWritten = 0;
};

// Everything collected by one Take(). Fragments of a job come before its outcome: when both
// are in one delivery, the fragments belong before the final callback.
struct HttpDelivery {
  std::vector<HttpFragments> fragments;
  std::vector<HttpOutcome> outcomes;
};

class HttpNetworkThread {
 public:
  // Undelivered bytes of one streamed transfer above which it is paused.
  static constexpr std::size_t kPauseBytes = 16 * 1024 * 1024;

  // Starts the thread. Throws std::runtime_error when curl cannot make a multi handle.
  HttpNetworkThread();
  // Stops the transfers and joins the thread; outcomes not taken yet are dropped.
  ~HttpNetworkThread();
  HttpNetworkThread(const HttpNetworkThread&) = delete;
  HttpNetworkThread& operator=(const HttpNetworkThread&) = delete;

  // Any thread. `job.id` must be unique.
  void Start(HttpJob job);
  // Any thread. An aborted job ends with an Aborted outcome if it had not ended already; its
  // undelivered fragments are dropped.
  void Abort(std::uint64_t id);
  // Any thread; values below 1 count as 1. Takes effect for transfers not started yet.
  void SetMaxConnectionsPerServer(int limit);
  // Main thread: takes the fragments and outcomes produced so far and resumes transfers that
  // were paused for want of room.
  HttpDelivery Take();

 private:
  struct Transfer;
  struct Box {
    HttpResponseHead head;
    std::vector<std::vector<std::uint8_t>> fragments;
    std::size_t bytes = 0;
    bool paused = false;
    bool done = false;
    // A body streamed to a file: how far it got, and whether the main thread has heard it.
    bool news = false;
    std::int64_t fileStart = -1;
    std::int64_t bytesWritten = 0;
  };
  using Command = std::variant<HttpJob, std::uint64_t>;  // start a job, or abort an id
  using Clock = std::chrono::steady_clock;

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user);

  void Run();
  void RunCommands(std::vector<Command>& commands);
  void StartWaiting();
  bool Launch(HttpJob& job);
  void ResumePaused();
  void CollectFinished();
  void CheckStalls();
  std::size_t ConsumeBody(Transfer& transfer, const char* data, std::size_t length);
  std::size_t ConsumeIntoFile(Transfer& transfer, const char* data, std::size_t length);
  // Closes the file of a transfer streamed to one and puts its counts (and any write error)
  // into the outcome.
  void CloseFile(Transfer& transfer, HttpOutcome& outcome);
  // Removes the transfer from curl and posts its outcome (and remaining fragments).
  void Finish(std::uint64_t id, HttpOutcome outcome);
  void Post(HttpOutcome outcome);

  CurlMultiPtr multi_;
  std::atomic<int> maxPerServer_{6};

  // Shared with the main thread, under mutex_.
  std::mutex mutex_;
  bool stop_ = false;
  std::vector<Command> commands_;
  std::vector<HttpOutcome> outcomes_;
  std::unordered_map<std::uint64_t, Box> boxes_;

  // Network thread only.
  std::vector<HttpJob> waiting_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> active_;
  std::unordered_map<std::string, int> perServer_;

  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace engine
