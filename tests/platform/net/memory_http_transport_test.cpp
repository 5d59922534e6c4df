// The HTTP client on the in-memory transport: answers arrive on the frame after the request,
// held requests wait for the test, and every request counts as work in flight until its final
// callback, all without a socket or a wall clock.

#include "platform/net/memory_http_transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/pending_work.h"
#include "platform/net/http_client.h"
#include "support/test_engine.h"

namespace engine {
namespace {

using ::testing::ElementsAre;

// Each test gets its own engine whose HttpClient talks to `transport`. The fixture keeps its own
// pointer to the transport, so a test can install a handler before sending and release, answer or
// inspect requests afterwards, all on the test's thread.
class MemoryTransportTest : public ::testing::Test {
 protected:
  void SetUp() override { engine->SetService(std::make_shared<HttpClient>(*engine, transport)); }

  // Log of one request, filled in by the callback that Send installs. The callback holds a
  // reference to it, so a Seen has to outlive the frames in which its request can still report.
  struct Seen {
    std::vector<HttpRequestState> states;
    std::string body;
    std::vector<std::string> fragments;
    int status = 0;
  };
  // Builds a GET whose callback records into `seen`, then sends it. A `fragmentSize` of 0 leaves
  // the body buffered in the response; a larger value turns on streaming, and the body then
  // arrives through the fragments instead.
  std::shared_ptr<HttpRequest> Send(const std::string& url, Seen& seen,
                                    std::size_t fragmentSize = 0) {
    auto request =
        HttpRequest::Make(url, HttpMethod::Get, [&seen](HttpRequest& r, HttpResponse* response) {
          // The state is stored before the null check because a request can end without a
          // response, and that ending must still show up in `states`.
          seen.states.push_back(r.State());
          if (response == nullptr) return;
          seen.status = response->StatusCode;
          // Fragments are appended over several calls. The expected lists in the tests hold only
          // if a fragment is handed over once and not repeated by a later callback.
          for (const auto& fragment : response->GetStreamedFragments())
            seen.fragments.emplace_back(fragment.begin(), fragment.end());
          // Data() is copied for a finished, unstreamed request only; in streaming mode `body`
          // stays empty and `fragments` holds the bytes.
          if (r.State() == HttpRequestState::Finished && r.fragmentSize() == 0)
            seen.body.assign(response->Data().begin(), response->Data().end());
        });
    if (fragmentSize > 0) request->UseStreaming(fragmentSize);
    engine->Service<HttpClient>().Send(request);
    return request;
  }
  // Counts the engine's unfinished work through PendingWork rather than asking the transport, so
  // the tests see what other users of that service would see.
  std::size_t inFlight() { return engine->Service<PendingWork>().inFlight(); }

  testing::TestEngine engine;
  std::shared_ptr<MemoryHttpTransport> transport = std::make_shared<MemoryHttpTransport>();
};

TEST_F(MemoryTransportTest, AnAnswerArrivesOnTheNextFrameAndCountsAsInFlightUntilThen) {
  // The URL's ending picks one of three outcomes: a 404 that still carries a response, a failure
  // with no HTTP status, and a plain 200. The explicit return type is needed because the lambda
  // must yield an optional.
  transport->SetHandler([](const HttpJob& job) -> std::optional<MemoryHttpAnswer> {
    if (job.url.ends_with("/missing")) return MemoryHttpAnswer::Status(404, "no");
    if (job.url.ends_with("/refused"))
      return MemoryHttpAnswer::Failure(HttpRequestState::Error, "connection refused: h:1");
    return MemoryHttpAnswer::Ok("hello");
  });
  Seen ok, missing, refused;
  Send("http://game.test/ok", ok);
  Send("http://game.test/missing", missing);
  auto failed = Send("http://game.test/refused", refused);
  EXPECT_EQ(inFlight(), 3u);
  EXPECT_TRUE(ok.states.empty());  // never inside Send

  // One step is enough for all three requests, whatever their outcome.
  engine->Step(0.1);
  EXPECT_THAT(ok.states, ElementsAre(HttpRequestState::Finished));
  EXPECT_EQ(ok.body, "hello");
  EXPECT_EQ(ok.status, 200);
  // An HTTP error status arrives with a response, so the status is recorded; the refused
  // connection below ends in the Error state and leaves its text in Exception().
  EXPECT_EQ(missing.status, 404);
  EXPECT_THAT(refused.states, ElementsAre(HttpRequestState::Error));
  EXPECT_EQ(failed->Exception(), "connection refused: h:1");
  EXPECT_EQ(inFlight(), 0u);
  ASSERT_EQ(transport->requests().size(), 3u);
  // The transport logs jobs in the order they were sent, so index 0 is the first Send above.
  EXPECT_EQ(transport->requests()[0].url, "http://game.test/ok");
}

TEST_F(MemoryTransportTest, AHeldRequestWaitsForItsAnswerOrItsAbort) {
  // An empty optional tells the transport to hold the request instead of answering it.
  transport->SetHandler([](const HttpJob&) { return std::optional<MemoryHttpAnswer>(); });
  Seen answered, aborted;
  Send("http://game.test/a", answered);
  auto dropped = Send("http://game.test/b", aborted);
  for (int i = 0; i < 100; ++i) engine->Step(1.0);  // game time alone answers nothing
  EXPECT_TRUE(answered.states.empty());
  EXPECT_EQ(inFlight(), 2u);
  // An ASSERT, because the next lines index held() and must not run on a shorter list.
  ASSERT_EQ(transport->held().size(), 2u);

  // held() keeps sending order, so its first id belongs to `answered`, as the body "late" confirms
  // further down. An id that is not held makes Answer return false and changes nothing for the
  // others.
  EXPECT_TRUE(transport->Answer(transport->held()[0], MemoryHttpAnswer::Ok("late")));
  EXPECT_FALSE(transport->Answer(12345, MemoryHttpAnswer::Ok("")));
  // The late answer and the abort are both reported by the single step that follows, and both
  // requests then leave the in-flight count.
  dropped->Abort();
  engine->Step(0.1);
  EXPECT_THAT(answered.states, ElementsAre(HttpRequestState::Finished));
  EXPECT_EQ(answered.body, "late");
  EXPECT_THAT(aborted.states, ElementsAre(HttpRequestState::Aborted));
  EXPECT_EQ(inFlight(), 0u);
}

TEST_F(MemoryTransportTest, AStreamedBodyComesInFragmentsOfTheRequestedSize) {
  transport->SetHandler([](const HttpJob&) { return MemoryHttpAnswer::Ok("abcdefg"); });
  Seen seen;
  // Seven bytes in fragments of 3 give 3 + 3 + 1: the short remainder "g" is handed over because
  // the body has ended.
  Send("http://game.test/file", seen, 3);
  engine->Step(0.1);
  EXPECT_THAT(seen.states, ElementsAre(HttpRequestState::Finished));
  EXPECT_THAT(seen.fragments, ElementsAre("abc", "def", "g"));
}

// Reads in binary mode so bytes compare exactly. A file that cannot be opened yields an empty
// string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds the 206 answer for the tail of `all`. With `from` = 1000 and 5000 bytes the header reads
// "bytes 1000-4999/5000", the last position being inclusive. `all` must not be empty, since size()
// - 1 would wrap, and `from` must not exceed its size, or substr throws.
MemoryHttpAnswer Partial(std::size_t from, const std::string& all) {
  MemoryHttpAnswer answer = MemoryHttpAnswer::Status(206, all.substr(from));
  answer.headers = {{"content-range", "bytes " + std::to_string(from) + "-" +
                                          std::to_string(all.size() - 1) + "/" +
                                          std::to_string(all.size())}};
  return answer;
}

// A body streamed to a file ends up in it by the same rules as on the network thread.
struct FileCase {
  const char* name;
  std::string before;  // the file's content before the request
  // Offset handed to StreamToFile; 0 asks for the body from its beginning.
  std::int64_t resumeFrom;
  MemoryHttpAnswer answer;
  HttpRequestState state;
  // Where in the file the body began, or -1 if no body went into the file. Compared for finished
  // requests only.
  std::int64_t fileStart;
  std::string after;
  std::string data;  // Data() of a finished response
};

TEST_F(MemoryTransportTest, AStreamedFileFollowsTheRulesOfTheNetworkThread) {
  std::string all(5000, '\0');
  // The letters repeat every 23 bytes, and 1000 is no multiple of 23: the tail starts with 'l'
  // (1000 % 23 = 11), not 'a'. A tail written at the wrong offset therefore changes the content
  // and is noticed.
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<char>('a' + i % 23);
  const std::string head = all.substr(0, 1000);
  // The rows vary what the file held, the offset asked for and the answer. In the resumed row the
  // file has 1000 bytes, the 206 brings 4000 more, and the result is the full 5000. A 206 whose
  // range starts at 0 when 4 was asked for must not touch the file, while a plain 200 replaces it
  // from the start.
  const FileCase cases[] = {
      {"whole body over an older file", "older", 0, MemoryHttpAnswer::Ok(all),
       HttpRequestState::Finished, 0, all, ""},
      {"continued from the offset", head, 1000, Partial(1000, all), HttpRequestState::Finished,
       1000, all, ""},
      {"stale bytes past the offset are cut", head + "stale", 1000, Partial(1000, all),
       HttpRequestState::Finished, 1000, all, ""},
      {"a server ignoring the range starts over", "xxxx", 4, MemoryHttpAnswer::Ok(all),
       HttpRequestState::Finished, 0, all, ""},
      {"a 206 from elsewhere leaves the file", "xxxx", 4, Partial(0, all),
       HttpRequestState::Finished, -1, "xxxx", ""},
      {"an error status leaves the file", "kept", 0, MemoryHttpAnswer::Status(404, "body of 404"),
       HttpRequestState::Finished, -1, "kept", "body of 404"},
      {"an empty 200 empties the file", "older", 0, MemoryHttpAnswer::Ok(""),
       HttpRequestState::Finished, 0, "", ""},
      {"a drop keeps what arrived", "older", 0,
       MemoryHttpAnswer::BrokenAt(MemoryHttpAnswer::Ok(all), 1200, "connection reset"),
       HttpRequestState::Error, 0, all.substr(0, 1200), ""},
      {"a failure before the answer leaves the file", "kept", 0,
       MemoryHttpAnswer::Failure(HttpRequestState::TimedOut, "no data"), HttpRequestState::TimedOut,
       -1, "kept", ""},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one file name, so its content is rewritten before each request.
    engine.dir.Write("file.bin", c.before);
    const std::filesystem::path file = engine.dir.path() / "file.bin";
    // Capturing the row by reference works because its request ends within the same iteration, and
    // the next row installs a new handler.
    transport->SetHandler([&c](const HttpJob&) { return c.answer; });
    std::vector<std::int64_t> written;
    auto request = HttpRequest::Make("http://game.test/file", HttpMethod::Get,
                                     [&](HttpRequest&, HttpResponse* response) {
                                       if (response != nullptr)
                                         written.push_back(response->BytesWritten);
                                     });
    request->StreamToFile(file.string(), c.resumeFrom);
    engine->Service<HttpClient>().Send(request);
    engine->Step(0.02);
    ASSERT_EQ(request->State(), c.state) << request->Exception();
    EXPECT_EQ(ReadFile(file), c.after);
    // BytesWritten may stand still between callbacks but must not go back. An empty list passes
    // too, as for a failure that brings no response.
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
    // The remaining checks read the response, which the failing rows are not expected to have in
    // full.
    if (c.state != HttpRequestState::Finished) continue;
    EXPECT_EQ(request->Response()->FileStart, c.fileStart);
    if (c.fileStart >= 0) {
      // Start plus bytes written must land on the end of the file: 1000 + 4000 = 5000 for a
      // resumed body, 0 + 5000 for one that starts over.
      EXPECT_EQ(c.fileStart + request->Response()->BytesWritten,
                static_cast<std::int64_t>(c.after.size()));
    }
    // Only the 404 row expects text here: its body is kept in memory because it was not meant for
    // the file.
    EXPECT_EQ(request->Response()->DataAsText(), c.data);
  }
}

TEST_F(MemoryTransportTest, AFileThatCannotTakeTheBodyEndsTheRequestWithTheSystemText) {
  transport->SetHandler([](const HttpJob&) { return MemoryHttpAnswer::Ok("some bytes"); });
  auto request = HttpRequest::Make("http://game.test/file", HttpMethod::Get, nullptr);
  // On Linux this device opens normally but fails writes with ENOSPC, so the error comes from
  // writing the body, not from opening the file.
  request->StreamToFile("/dev/full");
  engine->Service<HttpClient>().Send(request);
  engine->Step(0.02);
  EXPECT_EQ(request->State(), HttpRequestState::Error);
  EXPECT_EQ(request->Exception(), "No space left on device");
}

TEST_F(MemoryTransportTest, ABodyHeldPartWayIsWrittenUpToTheHoldAndGoesOnWhenReleased) {
  MemoryHttpAnswer answer = MemoryHttpAnswer::Ok(std::string(3000, 'z'));
  // The answer pauses after 1000 of its 3000 bytes until the test calls Release or aborts the
  // request.
  answer.holdAt = 1000;
  transport->SetHandler([&answer](const HttpJob&) { return answer; });
  const std::filesystem::path file = engine.dir.path() / "held.bin";
  std::vector<std::pair<HttpRequestState, std::int64_t>> seen;
  auto request = HttpRequest::Make(
      "http://game.test/file", HttpMethod::Get, [&](HttpRequest& r, HttpResponse* response) {
        seen.emplace_back(r.State(), response != nullptr ? response->BytesWritten : -1);
      });
  request->StreamToFile(file.string());
  engine->Service<HttpClient>().Send(request);
  for (int i = 0; i < 50; ++i) engine->Step(0.02);
  // Fifty frames produce exactly one callback: progress is reported when bytes arrive, not once
  // per frame.
  EXPECT_THAT(seen, ElementsAre(std::pair(HttpRequestState::Processing, 1000)));
  EXPECT_EQ(ReadFile(file), std::string(1000, 'z'));
  EXPECT_EQ(inFlight(), 1u);
  ASSERT_EQ(transport->held().size(), 1u);

  EXPECT_TRUE(transport->Release(transport->held()[0]));
  engine->Step(0.02);
  EXPECT_EQ(request->State(), HttpRequestState::Finished);
  // The remaining 2000 bytes arrive in one step, and BytesWritten counts the whole body, not just
  // the part after the hold.
  EXPECT_EQ(seen.back(), std::pair(HttpRequestState::Finished, std::int64_t{3000}));
  EXPECT_EQ(ReadFile(file), std::string(3000, 'z'));
  EXPECT_EQ(inFlight(), 0u);

  // Aborted at the hold: the file keeps what arrived.
  const std::filesystem::path other = engine.dir.path() / "aborted.bin";
  // The handler is still installed, so this second request stops at 1000 bytes as well.
  auto aborted = HttpRequest::Make("http://game.test/file", HttpMethod::Get, nullptr);
  aborted->StreamToFile(other.string());
  engine->Service<HttpClient>().Send(aborted);
  engine->Step(0.02);
  aborted->Abort();
  engine->Step(0.02);
  EXPECT_EQ(aborted->State(), HttpRequestState::Aborted);
  EXPECT_EQ(ReadFile(other), std::string(1000, 'z'));
  // The abort must also take the request off the held list.
  EXPECT_TRUE(transport->held().empty());
}

TEST_F(MemoryTransportTest, AStreamedBodyHeldPartWayHandsOverOnlyWholeFragments) {
  MemoryHttpAnswer answer = MemoryHttpAnswer::Ok("abcdefghij");
  // Five bytes contain one whole fragment of 3. The other two, "de", stay back until the release
  // brings "f" to complete "def".
  answer.holdAt = 5;
  transport->SetHandler([&answer](const HttpJob&) { return answer; });
  Seen seen;
  Send("http://game.test/file", seen, 3);
  engine->Step(0.02);
  EXPECT_THAT(seen.fragments, ElementsAre("abc"));
  // at(0) throws if nothing is held, which fails the test instead of reading past the list.
  ASSERT_TRUE(transport->Release(transport->held().at(0)));
  engine->Step(0.02);
  EXPECT_THAT(seen.fragments, ElementsAre("abc", "def", "ghi", "j"));
  EXPECT_EQ(seen.states.back(), HttpRequestState::Finished);
}

}  // namespace
}  // namespace engine
