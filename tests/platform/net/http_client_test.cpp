/*
 * Tests an HTTP client end to end against a real httplib server on the loopback interface, plus
 * form encoding and option loading, which need no server. The fixture registers its routes, starts
 * the server on its own thread and then plays the main loop: a test builds a request, hands it to
 * the client and steps engine frames until the callback has reported a final state. Callbacks
 * write into a Record on the test's side, while server handlers write counters and timestamps into
 * the fixture from worker threads, so those are atomic or guarded by a mutex. At the end the
 * engine goes first and the server second, because connections and handlers still refer to both.
 */
#include "platform/net/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/settings.h"
#include "platform/net/http_network_thread.h"
#include "platform/net/http_url.h"
#include "support/test_engine.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// The i / 251 term shifts the pattern as it advances, so it does not simply repeat every 256
// bytes. Byte 0 is 0 while byte 4096 is 16 (4096 * 7 is 0 modulo 256, plus 4096 / 251 = 16), so
// swapped or repeated 4096-byte fragments show up in a comparison.
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) % 256);
  return bytes;
}

// A file that cannot be opened reads as an empty string, so a comparison with non-empty expected
// text also catches a missing file.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A loopback server on an ephemeral port, running on its own thread for the test's lifetime.
class TestServer {
 public:
  TestServer() {
    // An idle kept-alive connection is given up after a second, which keeps a worker from holding
    // up the join in Stop for long.
    server_.set_keep_alive_timeout(1);
    // Limits request bodies to 1 MiB. Responses are not affected, so the much larger streamed
    // bodies still go out.
    server_.set_payload_max_length(1 << 20);
  }
  ~TestServer() { Stop(); }

  httplib::Server& server() { return server_; }

  // Routes have to be registered before this call. The assertions return from this function only,
  // so a caller carries on after a failure here.
  void Start() {
    // Binding happens before the thread starts, so the port is known and Url gives a usable
    // address as soon as Start returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits about two seconds at the least before giving up, in steps of 1 ms.
    for (int i = 0; i < 2000 && !server_.is_running(); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(server_.is_running());
  }
  // The flag is raised before the join so that handlers sleeping or streaming on worker threads
  // leave early; otherwise the join would wait for them, up to 60 s for the stalled route. The
  // joinable check makes a second call harmless, which happens when TearDown is followed by the
  // destructor.
  void Stop() {
    stopping_ = true;
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }
  bool stopping() const { return stopping_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  // Written by the test's thread and polled by server workers, hence atomic.
  std::atomic<bool> stopping_{false};
  int port_ = 0;
};

// Sleeps in small steps so a stopping server is never held up for long.
void SleepUnlessStopping(const TestServer& server, std::chrono::milliseconds total) {
  const auto end = Clock::now() + total;
  while (Clock::now() < end && !server.stopping()) std::this_thread::sleep_for(2ms);
}

// What one request's callbacks reported.
struct Record {
  // states and threads gain one entry per callback, so their size is the number of calls. The
  // fragments add up over the calls, while the scalar values below hold what the latest call
  // reported.
  std::vector<HttpRequestState> states;
  std::vector<std::thread::id> threads;
  std::vector<std::vector<std::uint8_t>> fragments;
  // This and the other response values keep their earlier contents when a callback comes with a
  // null response.
  int status = 0;
  std::string message;
  std::string body;
  std::string exception;
  bool streamingFinished = false;
  // Set on the first final state and never cleared; this is what the tests wait for.
  bool done = false;
};

// Values that steer a handler, such as slowMs_ or endlessDelay_, are plain members read by server
// threads, so a test has to set them before it sends the request that uses them.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.server();
    // The body goes back untouched because httplib keeps the decoded parameters sorted by name:
    // only the raw body can show the order in which fields were sent, and only X-Fields shows how
    // they decode.
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      std::string fields;
      for (const auto& [k, v] : req.params) fields += k + "=" + v + ";";
      res.set_header("X-Fields", fields);
      res.set_header("X-Content-Type", req.get_header_value("Content-Type"));
      res.set_content(req.body, "text/plain");
    });
    // Answers with three request headers joined by bars. The last part tells a header that was
    // sent empty from one that was not sent, which reads "missing".
    s.Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Reply-Header", "abc");
      res.set_content(req.get_header_value("X-Token") + "|" +
                          req.get_header_value("Cache-Control") + "|" +
                          (req.has_header("X-Empty") ? req.get_header_value("X-Empty")
                                                     : std::string("missing")),
                      "text/plain");
    });
    s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("body of " + std::string(req.matches[1]), "text/plain");
    });
    // The handler supplies the full 5000 bytes; httplib itself cuts them to the requested range
    // after the handler returns and turns the status into 206.
    s.Get("/bytes", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(ranged_.begin(), ranged_.end()), "application/octet-stream");
    });
    // With the parsed ranges gone before httplib applies them, the reply is the whole body with
    // status 200 even though the client asked for a part.
    s.Get("/bytes-whole", [this](const httplib::Request& req, httplib::Response& res) {
      const_cast<httplib::Request&>(req).ranges.clear();  // a server that ignores ranges
      res.set_content(std::string(ranged_.begin(), ranged_.end()), "application/octet-stream");
    });
    s.Get("/stream", [this](const httplib::Request&, httplib::Response& res) {
      // Chunked transfer announces no length, so the client learns the end only from the closing
      // chunk. The 1,000,000 bytes leave in 16 writes: 15 of 65,536 bytes and a last one of
      // 16,960.
      res.set_chunked_content_provider(
          "application/octet-stream", [this](std::size_t offset, httplib::DataSink& sink) {
            // 64 KiB pieces with short pauses, so the body arrives over several frames.
            const std::size_t n = std::min<std::size_t>(64 * 1024, streamed_.size() - offset);
            // n reaches 0 once offset equals the size of the body. A stopping server ends the body
            // early through the same branch.
            if (n == 0 || server_.stopping()) {
              sink.done();
              return true;
            }
            SleepUnlessStopping(server_, 2ms);
            return sink.write(reinterpret_cast<const char*>(streamed_.data()) + offset, n);
          });
    });
    s.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [this](std::size_t offset, httplib::DataSink& sink) {
                                         static const std::string piece(64 * 1024, 'x');
                                         // The default limit of 96 MiB is exactly 1536 pieces of
                                         // 64 KiB, so the body ends precisely on the limit and a
                                         // test can compare the received total for equality.
                                         if (offset >= endlessLimit_ || server_.stopping()) {
                                           sink.done();
                                           return true;
                                         }
                                         if (endlessDelay_) SleepUnlessStopping(server_, 1ms);
                                         const bool ok = sink.write(piece.data(), piece.size());
                                         // Counted only after the write was accepted, so while a
                                         // client reads nothing, this figure stands still at what
                                         // the client and the socket buffers took in.
                                         if (ok) endlessSent_ += piece.size();
                                         return ok;
                                       });
    });
    s.Get("/slow", [this](const httplib::Request& req, httplib::Response& res) {
      // Taken before the lock, so time spent waiting for the mutex does not make a request look as
      // if it started later.
      const auto started = Clock::now();
      {
        // The lock is released before the sleep. Held across it, it would run the handlers one
        // after another and maxConcurrent_ could never rise above 1.
        std::lock_guard lock(mutex_);
        startOrder_.push_back(req.get_param_value("id"));
        ++concurrent_;
        maxConcurrent_ = std::max(maxConcurrent_, concurrent_);
        starts_.push_back(started);
      }
      SleepUnlessStopping(server_, std::chrono::milliseconds(slowMs_));
      std::lock_guard lock(mutex_);
      --concurrent_;
      // The end is noted before the reply leaves the server. A request that the client starts
      // because this one finished therefore has a start time no earlier than this end.
      ends_.push_back(Clock::now());
      res.set_content("slow " + req.get_param_value("id"), "text/plain");
    });
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [this](std::size_t, httplib::DataSink& sink) {
        // Headers are out; now nothing until the test ends, so only the client's stall
        // time-out can end the request, however slow the machine.
        SleepUnlessStopping(server_, 60s);
        sink.write("late", 4);
        sink.done();
        return true;
      });
    });
    // The address is built when a request arrives, not when the route is registered, because the
    // port is still unknown at that point.
    s.Get("/loop", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(server_.Url("/loop"));
    });
    s.Get("/redirect", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(server_.Url("/status/200"));
    });
    // Comes after the last route, since the server thread reads the route tables without locking
    // from here on.
    server_.Start();
  }

  void TearDown() override {
    // The client first, so its connections close; then the server, whose handlers write into
    // this fixture's members, before those members go away.
    engine_.engine.reset();
    server_.Stop();
  }

  // Builds a request whose callbacks are written into `record`.
  std::shared_ptr<HttpRequest> Make(const std::string& url, Record& record,
                                    HttpMethod method = HttpMethod::Get) {
    // The callback holds a reference to record, so record has to outlive any frame stepped while
    // the request is under way. Tearing the client down afterwards is fine, as that makes no
    // callbacks.
    return HttpRequest::Make(url, method, [&record](HttpRequest& request, HttpResponse* response) {
      record.states.push_back(request.State());
      record.threads.push_back(std::this_thread::get_id());
      if (response != nullptr) {
        // Fragments have to be collected in each callback; what is left untaken counts towards the
        // amount at which the client pauses the transfer.
        for (auto& f : response->GetStreamedFragments()) record.fragments.push_back(std::move(f));
        record.status = response->StatusCode;
        record.message = response->Message;
        record.body = response->DataAsText();
        record.streamingFinished = response->IsStreamingFinished;
      }
      record.exception = request.Exception();
      if (IsFinalState(request.State())) record.done = true;
    });
  }

  // Steps frames until `done` holds; bounded (about 5 s of polling).
  template <class F>
  bool StepUntil(F&& done, int frames = 5000) {
    // The condition is tested before each frame, so no frame runs when it holds from the start.
    for (int i = 0; i < frames && !done(); ++i) {
      engine_->Step(0.0);
      std::this_thread::sleep_for(1ms);
    }
    // Asked once more, so a condition that came true in the very last frame still counts as
    // success.
    return done();
  }
  // For checks that something does not happen: frames keep running for the whole time, which gives
  // an unwanted callback the chance to arrive.
  void StepFor(std::chrono::milliseconds duration) {
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) {
      engine_->Step(0.0);
      std::this_thread::sleep_for(1ms);
    }
  }

  // Looks the service up in the engine on each call, so it must not be used after a test has reset
  // the engine.
  HttpClient& client() { return engine_->Service<HttpClient>(); }

  TestServer server_;
  // Deliberately not a multiple of the fragment sizes in use, so a stream ends with a short
  // fragment.
  std::vector<std::uint8_t> streamed_ = Pattern(1'000'000);
  std::vector<std::uint8_t> ranged_ = Pattern(5000);
  // Added to by a server worker while the test polls it.
  std::atomic<std::size_t> endlessSent_{0};
  std::size_t endlessLimit_ = 96u << 20;
  bool endlessDelay_ = true;
  int slowMs_ = 300;
  // Guards the five members below it, which the slow route's handlers change from several threads;
  // tests take it to read them too.
  std::mutex mutex_;
  int concurrent_ = 0;
  int maxConcurrent_ = 0;
  std::vector<std::string> startOrder_;
  std::vector<Clock::time_point> starts_, ends_;
  testing::TestEngine engine_;
};

TEST(HttpUrlTest, FormEncodingKeepsOrderAndEscapes) {
  EXPECT_EQ(FormUrlEncode({{"b", "2"}, {"a", "1"}}), "b=2&a=1");
  // A space becomes a plus sign, reserved characters become percent codes, and the unreserved
  // marks - . _ ~ pass through unchanged.
  EXPECT_EQ(FormUrlEncode({{"name", "coin pusher"}, {"sym", "a&b=c/d?e%"}, {"ok", "-._~"}}),
            "name=coin+pusher&sym=a%26b%3Dc%2Fd%3Fe%25&ok=-._~");
  // Escaping works byte by byte with upper-case hex digits, so a two-byte UTF-8 character gives
  // two codes.
  EXPECT_EQ(FormUrlEncode({{"utf8", "\xC3\xA9"}}), "utf8=%C3%A9");
  EXPECT_EQ(FormUrlEncode({}), "");
}

TEST_F(HttpClientTest, PostSendsFormFieldsInOrder) {
  Record record;
  auto request = Make(server_.Url("/echo"), record, HttpMethod::Post);
  request->AddField("zeta", "last letter");
  request->AddField("alpha", "a&b=c");
  request->AddField("mid", "\xC3\xA9");
  client().Send(request);
  ASSERT_TRUE(StepUntil([&] { return record.done; }));
  ASSERT_EQ(request->State(), HttpRequestState::Finished);
  EXPECT_EQ(record.body, "zeta=last+letter&alpha=a%26b%3Dc&mid=%C3%A9");
  EXPECT_EQ(request->Response()->GetFirstHeaderValue("X-Content-Type"),
            "application/x-www-form-urlencoded");
  // The server decoded the same values back.
  EXPECT_THAT(request->Response()->GetFirstHeaderValue("X-Fields").value_or(""),
              HasSubstr("alpha=a&b=c;"));
  // Looked for as a substring because X-Fields lists the fields in the server's sorted order, not
  // in the order they were added.
  EXPECT_THAT(request->Response()->GetFirstHeaderValue("X-Fields").value_or(""),
              HasSubstr("zeta=last letter;"));
}

TEST_F(HttpClientTest, SendsHeadersAndReadsThemCaseInsensitively) {
  Record record;
  auto request = Make(server_.Url("/headers"), record);
  request->SetHeader("x-token", "first");
  request->SetHeader("X-Token", "secret-value");  // replaces, whatever the case
  request->DisableCache();
  client().Send(request);
  ASSERT_TRUE(StepUntil([&] { return record.done; }));
  ASSERT_EQ(request->State(), HttpRequestState::Finished);
  // One part per header: the replaced token, the effect of DisableCache, and X-Empty, which this
  // request never sets.
  EXPECT_EQ(record.body, "secret-value|no-cache|missing");
  HttpResponse& response = *request->Response();
  for (const char* name : {"X-Reply-Header", "x-reply-header", "X-REPLY-HEADER"}) {
    EXPECT_EQ(response.GetFirstHeaderValue(name), "abc") << name;
  }
  // An absent header gives no value at all, which keeps it distinct from a header with an empty
  // value.
  EXPECT_EQ(response.GetFirstHeaderValue("X-Not-There"), std::nullopt);
  // Lookup ignores case, yet the stored list keeps the name as the server spelled it.
  EXPECT_TRUE(std::any_of(response.headers().begin(), response.headers().end(),
                          [](const auto& h) { return h.first == "X-Reply-Header"; }));
}

TEST_F(HttpClientTest, ReportsStatusReasonAndBody) {
  struct Case {
    int status;
    const char* reason;
    bool success;
  };
  for (const Case& c : {Case{200, "OK", true}, Case{404, "Not Found", false},
                        Case{500, "Internal Server Error", false}}) {
    Record record;
    auto request = Make(server_.Url("/status/" + std::to_string(c.status)), record);
    client().Send(request);
    ASSERT_TRUE(StepUntil([&] { return record.done; })) << c.status;
    // A 404 or 500 is still a completed exchange, so the state is Finished and only IsSuccess
    // tells the outcomes apart. Error is for requests that got no usable answer.
    ASSERT_EQ(request->State(), HttpRequestState::Finished) << c.status;
    HttpResponse& response = *request->Response();
    EXPECT_EQ(response.StatusCode, c.status);
    EXPECT_EQ(response.Message, c.reason);
    EXPECT_EQ(response.DataAsText(), "body of " + std::to_string(c.status));
    EXPECT_EQ(response.IsSuccess(), c.success);
    // Without streaming there is exactly one callback, with no Processing reports ahead of it.
    EXPECT_EQ(record.states, std::vector<HttpRequestState>{HttpRequestState::Finished});
  }
}

TEST_F(HttpClientTest, FollowsRedirects) {
  Record record;
  auto request = Make(server_.Url("/redirect"), record);
  client().Send(request);
  ASSERT_TRUE(StepUntil([&] { return record.done; }));
  ASSERT_EQ(request->State(), HttpRequestState::Finished);
  EXPECT_EQ(record.status, 200);
  EXPECT_EQ(record.message, "OK");  // the final response's, not the redirect's
  EXPECT_EQ(record.body, "body of 200");
}

TEST_F(HttpClientTest, StopsAfterTooManyRedirects) {
  HttpClientOptions options;
  // The route redirects to itself without end, so the limit alone can stop the request: two
  // redirects are within it and the next one exceeds it.
  options.maxRedirects = 2;
  client().SetOptions(options);
  Record record;
  auto request = Make(server_.Url("/loop"), record);
  client().Send(request);
  ASSERT_TRUE(StepUntil([&] { return record.done; }));
  EXPECT_EQ(request->State(), HttpRequestState::Error);
  EXPECT_THAT(request->Exception(), HasSubstr("too many redirects (more than 2)"));
}

// httplib answers HEAD through the handler registered for GET, so the same route yields the status
// and headers while its text is left out.
TEST_F(HttpClientTest, HeadGetsStatusAndHeadersOnly) {
  Record record;
  auto request = Make(server_.Url("/headers"), record, HttpMethod::Head);
  client().Send(request);
  ASSERT_TRUE(StepUntil([&] { return record.done; }));
  ASSERT_EQ(request->State(), HttpRequestState::Finished);
  EXPECT_EQ(record.status, 200);
  EXPECT_EQ(request->Response()->GetFirstHeaderValue("x-reply-header"), "abc");
  EXPECT_TRUE(request->Response()->Data().empty());
}

TEST_F(HttpClientTest, DestroyingTheClientEndsRequestsWithoutCallbacks) {
  Record record;
  auto request = Make(server_.Url("/slow?id=late"), record);
  client().Send(request);
  // Waits until the handler has really started, so the client is destroyed with a request in
  // flight and not one still queued.
  ASSERT_TRUE(StepUntil([&] {
    std::lock_guard lock(mutex_);
    return !startOrder_.empty();
  }));
  engine_.engine.reset();  // the client goes with the engine's services
  // The test's own shared pointer keeps the request alive past its client. The state has to be
  // final as soon as the reset returns, since no frame can run after it.
  EXPECT_EQ(request->State(), HttpRequestState::Aborted);
  EXPECT_TRUE(record.states.empty());
  request->Abort();  // harmless once the client is gone
  EXPECT_TRUE(record.states.empty());
}

TEST_F(HttpClientTest, StreamsBodyInFragments) {
  Record record;
  auto request = Make(server_.Url("/stream"), record);
  request->UseStreaming(4096);
  client().Send(request);
  ASSERT_TRUE(StepUntil([&] { return record.done; }));
  ASSERT_EQ(request->State(), HttpRequestState::Finished);
  // The server spreads the body over several frames, so at least one Processing report has to come
  // before the final one.
  ASSERT_GE(record.states.size(), 2u);
  EXPECT_EQ(std::count(record.states.begin(), record.states.end(), HttpRequestState::Finished), 1);
  EXPECT_EQ(record.states.back(), HttpRequestState::Finished);
  for (std::size_t i = 0; i + 1 < record.states.size(); ++i) {
    EXPECT_EQ(record.states[i], HttpRequestState::Processing) << i;
  }
  EXPECT_TRUE(record.streamingFinished);
  EXPECT_EQ(record.status, 200);
  // A streamed body is handed over as fragments and not gathered in Data as well, which would keep
  // the whole of it in memory.
  EXPECT_TRUE(request->Response()->Data().empty());
  std::vector<std::uint8_t> joined;
  for (std::size_t i = 0; i < record.fragments.size(); ++i) {
    const auto& f = record.fragments[i];
    // Only the last fragment may be short; a short one earlier would mean that the client passes
    // on network reads as they come instead of filling fragments.
    if (i + 1 < record.fragments.size()) {
      EXPECT_EQ(f.size(), 4096u) << i;
    }
    joined.insert(joined.end(), f.begin(), f.end());
  }
  // 244 full fragments cover 999,424 bytes, which leaves 576 for the last one.
  EXPECT_EQ(record.fragments.back().size(), 1'000'000u % 4096u);
  EXPECT_TRUE(joined == streamed_);
}

TEST_F(HttpClientTest, PausesStreamWhileFragmentsAreNotTaken) {
  // Lets the server send as fast as the connection accepts, so that only the client's pause can
  // hold it back.
  endlessDelay_ = false;
  Record record;
  std::size_t received = 0;
  auto request = HttpRequest::Make(server_.Url("/endless"), HttpMethod::Get,
                                   [&](HttpRequest& r, HttpResponse* response) {
                                     if (response != nullptr) {
                                       for (auto& f : response->GetStreamedFragments()) {
                                         received += f.size();
                                       }
                                     }
                                     record.done = IsFinalState(r.State());
                                   });
  request->UseStreaming(64 * 1024);
  client().Send(request);
  // No frames: nothing is taken, so the transfer must hold back well short of the 64 MiB.
  std::size_t previous = 0;
  // Samples the counter every 10 ms for at most a second or so. The early exit needs more than 20
  // rounds first, so that a slow start is not mistaken for a paused transfer.
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(10ms);
    if (i > 20 && endlessSent_ == previous) break;
    previous = endlessSent_;
  }
  // What the client holds back before pausing, plus room for the socket buffers in between.
  const std::size_t bound = HttpNetworkThread::kPauseBytes + (16u << 20);
  // If the limit were below the bound, the comparison that follows would hold even for a client
  // that never pauses.
  ASSERT_LT(bound, endlessLimit_);
  // Shows that the transfer did begin without any frame being stepped; a request that never
  // started would satisfy the upper bound too.
  EXPECT_GT(endlessSent_.load(), 0u);
  EXPECT_LT(endlessSent_.load(), bound);
  // Stepping frames lets the callback take the fragments, which has to wake the paused transfer
  // and carry it to its end.
  ASSERT_TRUE(StepUntil([&] { return record.done; }));
  EXPECT_EQ(request->State(), HttpRequestState::Finished);
  // No byte may be lost or repeated across the pauses.
  EXPECT_EQ(received, endlessLimit_);
}

TEST_F(HttpClientTest, RangedRequestGetsTheTail) {
  Record record;
  auto request = Make(server_.Url("/bytes"), record);
  // With a start only, the range is open-ended: 5000 bytes from offset 1000 leave 4000.
  request->SetRangeHeader(1000);
  client().Send(request);
  ASSERT_TRUE(StepUntil([&] { return record.done; }));
  ASSERT_EQ(request->State(), HttpRequestState::Finished);
  EXPECT_EQ(record.status, 206);
  EXPECT_EQ(request->Response()->Data(),
            std::vector<std::uint8_t>(ranged_.begin() + 1000, ranged_.end()));

  Record closed;
  auto closedRange = Make(server_.Url("/bytes"), closed);
  // Both ends are inclusive, so 10 to 19 means ten bytes, matching the half-open iterator range
  // from 10 to 20 below.
  closedRange->SetRangeHeader(10, 19);
  client().Send(closedRange);
  ASSERT_TRUE(StepUntil([&] { return closed.done; }));
  EXPECT_EQ(closed.status, 206);
  EXPECT_EQ(closedRange->Response()->Data(),
            std::vector<std::uint8_t>(ranged_.begin() + 10, ranged_.begin() + 20));
}

// A body streamed to a file: what the file holds afterwards, for each way a server can answer.
struct FileCase {
  const char* name;
  const char* path;
  std::string before;  // the file's content before the request
  // The offset given to StreamToFile; 0 asks for the whole body.
  std::int64_t resumeFrom;
  int status;
  // Where in the file the body began, or -1 when the answer left the file alone.
  std::int64_t fileStart;
  std::string after;  // empty: the ranged_ body
  // A null pointer leaves the body unchecked. An empty string demands that nothing was kept in
  // memory because the body went to the file.
  const char* body;   // Data() of the final response
};

TEST_F(HttpClientTest, StreamsABodyIntoAFileOnTheNetworkThread) {
  const std::string all(ranged_.begin(), ranged_.end());
  // The stale case shows the cut: a file of 1005 bytes resumed at 1000 loses its last 5, gains
  // 4000 and ends at 5000. When the server ignores the range, the 4 existing bytes must be
  // replaced from position 0, or the body would land behind them.
  const FileCase cases[] = {
      {"whole body over an older file", "/bytes", "older", 0, 200, 0, "", ""},
      {"continued from the offset", "/bytes", all.substr(0, 1000), 1000, 206, 1000, "", ""},
      {"stale bytes past the offset are cut", "/bytes", all.substr(0, 1000) + "stale", 1000, 206,
       1000, "", ""},
      {"a server ignoring the range starts over", "/bytes-whole", "xxxx", 4, 200, 0, "", ""},
      {"a range past the end leaves the file", "/bytes", std::string(6000, 'x'), 6000, 416, -1,
       std::string(6000, 'x'), nullptr},
      {"an error status leaves the file", "/status/404", "kept", 0, 404, -1, "kept", "body of 404"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = engine_.dir.path() / "file.bin";
    // The cases share one path, so the starting content is written anew each time.
    engine_.dir.Write("file.bin", c.before);
    Record record;
    std::int64_t lastWritten = -1;
    bool shrank = false;
    auto request = HttpRequest::Make(server_.Url(c.path), HttpMethod::Get,
                                     [&](HttpRequest& r, HttpResponse* response) {
                                       if (response != nullptr) {
                                         // BytesWritten may stay level or grow between callbacks
                                         // but not fall. Starting lastWritten at -1 keeps the
                                         // first report from counting as a drop.
                                         shrank = shrank || response->BytesWritten < lastWritten;
                                         lastWritten = response->BytesWritten;
                                         record.status = response->StatusCode;
                                         record.body = response->DataAsText();
                                         record.streamingFinished = response->IsStreamingFinished;
                                       }
                                       record.done = IsFinalState(r.State());
                                     });
    request->StreamToFile(file.string(), c.resumeFrom);
    client().Send(request);
    ASSERT_TRUE(StepUntil([&] { return record.done; }));
    ASSERT_EQ(request->State(), HttpRequestState::Finished);
    EXPECT_EQ(record.status, c.status);
    EXPECT_TRUE(record.streamingFinished);
    EXPECT_FALSE(shrank);
    EXPECT_EQ(request->Response()->FileStart, c.fileStart);
    const std::string expected = c.after.empty() ? all : c.after;
    EXPECT_EQ(ReadFile(file), expected);
    if (c.fileStart >= 0) {
      // Start plus bytes written has to reach the full 5000 whether the body was resumed or not,
      // for example 1000 + 4000.
      EXPECT_EQ(c.fileStart + request->Response()->BytesWritten,
                static_cast<std::int64_t>(all.size()));
    }
    if (c.body != nullptr) {
      EXPECT_EQ(record.body, c.body);
    }
  }
}

TEST_F(HttpClientTest, AFileThatCannotTakeTheBodyEndsTheRequestWithTheSystemText) {
  Record record;
  auto request = Make(server_.Url("/bytes"), record);
  // On Linux, writes to this device fail as if the disk were full, which gives a repeatable write
  // error. The server's answer itself is fine, so the failure comes from the file alone.
  request->StreamToFile("/dev/full");
  client().Send(request);
  ASSERT_TRUE(StepUntil([&] { return record.done; }));
  EXPECT_EQ(request->State(), HttpRequestState::Error);
  EXPECT_EQ(request->Exception(), "No space left on device");
}

TEST_F(HttpClientTest, HoldsRequestsAboveTheConnectionLimit) {
  EXPECT_EQ(client().maxConnectionsPerServer(), 6);
  // Sized once and never grown, because each callback keeps a reference to its element and a
  // reallocation would leave those references dangling.
  std::vector<Record> records(7);
  for (int i = 0; i < 7; ++i) {
    // The test keeps no pointer to these requests, so the client has to hold them until they
    // finish.
    client().Send(Make(server_.Url("/slow?id=" + std::to_string(i)), records[i]));
  }
  // Counts requests that wait for a connection as well as those under way.
  EXPECT_EQ(client().pending(), 7u);
  ASSERT_TRUE(StepUntil([&] {
    return std::all_of(records.begin(), records.end(), [](const Record& r) { return r.done; });
  }));
  EXPECT_EQ(client().pending(), 0u);
  std::lock_guard lock(mutex_);
  EXPECT_EQ(maxConcurrent_, 6);
  ASSERT_EQ(starts_.size(), 7u);
  // Handlers on different threads append in no fixed order, so sorting is needed before positions
  // mean first or last.
  std::sort(starts_.begin(), starts_.end());
  std::sort(ends_.begin(), ends_.end());
  EXPECT_GE(starts_[6], ends_[0]);  // the seventh waited for a slot
  // The sixth start lies before the earliest end, which the 300 ms handler time leaves ample room
  // for.
  EXPECT_LT(starts_[5], ends_[0]);  // the first six ran together
}

TEST_F(HttpClientTest, StartsHigherPriorityFirst) {
  slowMs_ = 150;
  client().SetMaxConnectionsPerServer(1);
  Record blocker;
  client().Send(Make(server_.Url("/slow?id=blocker"), blocker));
  // The blocker must hold the single connection before the others are sent; otherwise one of them
  // could start before the whole queue is there to choose from.
  ASSERT_TRUE(StepUntil([&] {
    std::lock_guard lock(mutex_);
    return !startOrder_.empty();
  }));
  struct Queued {
    const char* id;
    int priority;
  };
  // Sent in neither ascending nor descending priority, so plain sending order cannot pass. The two
  // entries with 5 check that equal priorities keep the order in which they were sent: high before
  // high2.
  const std::vector<Queued> queued = {{"low", 1}, {"high", 5}, {"mid", 3}, {"high2", 5}};
  std::vector<Record> records(queued.size());
  for (std::size_t i = 0; i < queued.size(); ++i) {
    auto request = Make(server_.Url(std::string("/slow?id=") + queued[i].id), records[i]);
    request->Priority = queued[i].priority;
    client().Send(request);
  }
  ASSERT_TRUE(StepUntil([&] {
    return std::all_of(records.begin(), records.end(), [](const Record& r) { return r.done; });
  }));
  std::lock_guard lock(mutex_);
  EXPECT_EQ(startOrder_, (std::vector<std::string>{"blocker", "high", "high2", "mid", "low"}));
  EXPECT_EQ(maxConcurrent_, 1);
}

TEST_F(HttpClientTest, AbortBeforeSending) {
  Record never;
  auto unsent = Make(server_.Url("/status/200"), never);
  unsent->Abort();
  EXPECT_EQ(unsent->State(), HttpRequestState::Aborted);
  client().Send(unsent);  // refused: it was aborted already
  StepFor(50ms);
  EXPECT_TRUE(never.states.empty());
  EXPECT_EQ(unsent->State(), HttpRequestState::Aborted);

  Record record;
  auto request = Make(server_.Url("/slow?id=a"), record);
  client().Send(request);
  // Aborts before a single frame has run, so the request may or may not have reached the server.
  // The checks below hold in both cases.
  request->Abort();
  EXPECT_EQ(request->State(), HttpRequestState::Aborted);
  ASSERT_TRUE(StepUntil([&] { return client().pending() == 0; }));
  StepFor(50ms);
  EXPECT_EQ(request->State(), HttpRequestState::Aborted);
  // One callback announcing the abort is allowed but not required.
  EXPECT_LE(record.states.size(), 1u);
  for (auto state : record.states) EXPECT_EQ(state, HttpRequestState::Aborted);
  EXPECT_TRUE(record.fragments.empty());
}

TEST_F(HttpClientTest, AbortDuringTransferStopsData) {
  Record record;
  int callsAfterAbort = 0;
  bool aborted = false;
  std::size_t fragmentsAtAbort = 0;
  std::shared_ptr<HttpRequest> request;
  request = HttpRequest::Make(server_.Url("/endless"), HttpMethod::Get,
                              [&](HttpRequest& r, HttpResponse* response) {
                                // After the abort one last call may come, and it has to carry the
                                // Aborted state and no response, so no data can slip through.
                                if (aborted) {
                                  ++callsAfterAbort;
                                  EXPECT_EQ(r.State(), HttpRequestState::Aborted);
                                  EXPECT_EQ(response, nullptr);
                                  return;
                                }
                                record.states.push_back(r.State());
                                if (response != nullptr) {
                                  for (auto& f : response->GetStreamedFragments())
                                    record.fragments.push_back(f);
                                }
                                if (r.State() == HttpRequestState::Processing) {
                                  // The count and the flag are set before Abort, so that a
                                  // callback made from inside that call would already be treated
                                  // as a late one.
                                  fragmentsAtAbort = record.fragments.size();
                                  aborted = true;
                                  r.Abort();
                                }
                              });
  request->UseStreaming(1024);
  client().Send(request);
  ASSERT_TRUE(StepUntil([&] { return aborted; }));
  EXPECT_EQ(request->State(), HttpRequestState::Aborted);
  ASSERT_TRUE(StepUntil([&] { return client().pending() == 0; }));
  StepFor(100ms);
  EXPECT_EQ(request->State(), HttpRequestState::Aborted);
  EXPECT_LE(callsAfterAbort, 1);
  EXPECT_EQ(record.fragments.size(), fragmentsAtAbort);
  // Fragments that were ready but not yet delivered have to be dropped with the abort.
  EXPECT_TRUE(request->Response() == nullptr ||
              request->Response()->GetStreamedFragments().empty());
  // The server stopped short of its limit, so the connection was really cut and the rest was not
  // quietly read to the end.
  EXPECT_LT(endlessSent_.load(), endlessLimit_);
}

TEST_F(HttpClientTest, RefusedConnectionIsAnError) {
  // A bound socket that never listens: connecting to it is refused, and the port stays ours.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // Zeroed, so the port is 0 and the kernel picks a free one; getsockname reads it back below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const int port = ntohs(address.sin_port);

  Record record;
  auto request = Make("http://127.0.0.1:" + std::to_string(port) + "/x", record);
  client().Send(request);
  // The result is kept and asserted after the socket is closed, since a failing assertion would
  // return from the test and leak it.
  const bool done = StepUntil([&] { return record.done; });
  ::close(fd);
  ASSERT_TRUE(done);
  EXPECT_EQ(request->State(), HttpRequestState::Error);
  EXPECT_EQ(request->Exception(), "connection refused: 127.0.0.1:" + std::to_string(port));
  // No answer was received, so there is no response object at all, not even an empty one.
  EXPECT_EQ(request->Response(), nullptr);
}

TEST_F(HttpClientTest, ConnectTimeOutWhenTheServerNeverAccepts) {
  // A listener whose accept queue is full: the kernel drops further connection attempts, so
  // the client's connect can only time out.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The smallest backlog, so that a few connections are enough to fill the queue, which this test
  // never empties.
  ASSERT_EQ(::listen(listener, 0), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, because the attempts beyond the queue's capacity would otherwise hang the test
    // itself in connect.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(fd);
  }
  std::this_thread::sleep_for(50ms);  // let the handshakes that fit complete

  HttpClientOptions options;
  options.connectTimeoutSeconds = 0.3;
  client().SetOptions(options);
  Record record;
  auto request = Make("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x", record);
  const auto started = Clock::now();
  client().Send(request);
  const bool done = StepUntil([&] { return record.done; });
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  // The fillers stay open for the whole wait to keep the queue full, and are closed ahead of the
  // assertions so that a failure does not leak them.
  for (int fd : fillers) ::close(fd);
  ::close(listener);
  ASSERT_TRUE(done);
  EXPECT_EQ(request->State(), HttpRequestState::ConnectionTimedOut) << request->Exception();
  EXPECT_THAT(request->Exception(), HasSubstr("no connection to 127.0.0.1:"));
  // Never before its time; how much later depends on the machine, and the state above already
  // says that the time-out, not the test's wait, ended it.
  EXPECT_GE(elapsed, 0.25);
}

TEST_F(HttpClientTest, StallTimesOut) {
  HttpClientOptions options;
  // The connection and the headers succeed here, so this limit applies and not the one for
  // connecting; that is why the state below is TimedOut and not ConnectionTimedOut.
  options.stallTimeoutSeconds = 0.3;
  client().SetOptions(options);
  Record record;
  auto request = Make(server_.Url("/stall"), record);
  const auto started = Clock::now();
  client().Send(request);
  ASSERT_TRUE(StepUntil([&] { return record.done; }));
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_EQ(request->State(), HttpRequestState::TimedOut);
  EXPECT_THAT(request->Exception(), HasSubstr("no data from 127.0.0.1"));
  EXPECT_GE(elapsed, 0.3);  // never before its time
}

TEST_F(HttpClientTest, MalformedUrlsFailOnTheNextFrame) {
  struct Case {
    std::string url;
    std::string error;
  };
  // Covers an empty string, text without a scheme, an unsupported scheme, a missing host, and a
  // port above the maximum of 65535.
  const std::vector<Case> cases = {
      {"", "malformed URL ''"},
      {"not a url", "malformed URL 'not a url'"},
      {"ftp://example.com/file", "unsupported URL scheme 'ftp' in 'ftp://example.com/file'"},
      {"http://", "malformed URL 'http://'"},
      {"http://host:99999/", "malformed URL 'http://host:99999/'"},
  };
  for (const Case& c : cases) {
    Record record;
    auto request = Make(c.url, record);
    client().Send(request);
    EXPECT_TRUE(record.states.empty()) << c.url;  // never inside Send
    // Even a request that cannot succeed counts as pending until a frame has reported its error.
    EXPECT_EQ(client().pending(), 1u);
    engine_->Step(0.0);
    ASSERT_EQ(record.states, std::vector<HttpRequestState>{HttpRequestState::Error}) << c.url;
    EXPECT_THAT(request->Exception(), HasSubstr(c.error)) << c.url;
    EXPECT_EQ(client().pending(), 0u);
  }
}

TEST_F(HttpClientTest, HeaderWithLineBreakIsRefused) {
  Record record;
  auto request = Make(server_.Url("/headers"), record);
  // Sent as it stands, the line break would end the header and turn the rest of the value into a
  // header of its own.
  request->SetHeader("Authorization", "Bearer abc\r\nX-Injected: 1");
  client().Send(request);
  // One frame is enough, as the refusal does not depend on any answer from the server.
  engine_->Step(0.0);
  ASSERT_TRUE(record.done);
  EXPECT_EQ(request->State(), HttpRequestState::Error);
  EXPECT_THAT(request->Exception(), HasSubstr("invalid request header 'Authorization'"));
  // The message names the header but leaves out its value, which may be a credential and could end
  // up in a log.
  EXPECT_THAT(request->Exception(), ::testing::Not(HasSubstr("Bearer")));
}

TEST_F(HttpClientTest, EveryCallbackRunsOnTheMainThread) {
  const auto main = std::this_thread::get_id();
  // One request for each way a callback can arise: a stream in progress, an ordinary completion,
  // and a failure before any connection is made.
  std::vector<Record> records(3);
  auto streamed = Make(server_.Url("/stream"), records[0]);
  streamed->UseStreaming(8192);
  client().Send(streamed);
  client().Send(Make(server_.Url("/status/404"), records[1]));
  client().Send(Make("gopher://x/", records[2]));
  ASSERT_TRUE(StepUntil([&] {
    return std::all_of(records.begin(), records.end(), [](const Record& r) { return r.done; });
  }));
  std::size_t calls = 0;
  for (const Record& r : records) {
    for (auto id : r.threads) {
      EXPECT_EQ(id, main);
      ++calls;
    }
  }
  // At least two calls from the stream and one from each of the others. Without this the loop
  // above would also pass if no callback had been recorded.
  EXPECT_GE(calls, 4u);
}

TEST(HttpClientSettingsTest, ReadsOptionsFromSettings) {
  testing::TestEngine engine;
  // The settings are put in place before the client is first asked for, because its options are
  // expected to come from them.
  engine->SetService(std::make_shared<Settings>(Settings::FromJson(
      {{"http", {{"connectTimeoutSeconds", 5}, {"stallTimeoutSeconds", 7.5}, {"maxRedirects", 2}}}},
      "test")));
  HttpClient& client = engine->Service<HttpClient>();
  EXPECT_EQ(client.options().connectTimeoutSeconds, 5.0);
  EXPECT_EQ(client.options().stallTimeoutSeconds, 7.5);
  EXPECT_EQ(client.options().maxRedirects, 2);

  // A second engine without these settings shows the defaults, so the values above cannot be
  // mistaken for built-in ones.
  testing::TestEngine plain;
  HttpClient& defaults = plain->Service<HttpClient>();
  EXPECT_EQ(defaults.options().connectTimeoutSeconds, 20.0);
  EXPECT_EQ(defaults.options().stallTimeoutSeconds, 60.0);
  EXPECT_EQ(defaults.options().maxRedirects, 10);
  EXPECT_EQ(defaults.maxConnectionsPerServer(), 6);
}

}  // namespace
}  // namespace engine
