// The HTTP client on the in-memory transport: answers arrive on the frame after the request,
// held requests wait for the test, and every request counts as work in flight until its final
// callback, all without a socket or a wall clock.

#include "platform/net/memory_http_transport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/pending_work.h"
#include "platform/net/http_client.h"
#include "support/test_engine.h"

namespace engine {
namespace {

using ::testing::ElementsAre;

class MemoryTransportTest : public ::testing::Test {
 protected:
  void SetUp() override { engine->SetService(std::make_shared<HttpClient>(*engine, transport)); }

  struct Seen {
    std::vector<HttpRequestState> states;
    std::string body;
    std::vector<std::string> fragments;
    int status = 0;
  };
  std::shared_ptr<HttpRequest> Send(const std::string& url, Seen& seen,
                                    std::size_t fragmentSize = 0) {
    auto request =
        HttpRequest::Make(url, HttpMethod::Get, [&seen](HttpRequest& r, HttpResponse* response) {
          seen.states.push_back(r.State());
          if (response == nullptr) return;
          seen.status = response->StatusCode;
          for (const auto& fragment : response->GetStreamedFragments())
            seen.fragments.emplace_back(fragment.begin(), fragment.end());
          if (r.State() == HttpRequestState::Finished && r.fragmentSize() == 0)
            seen.body.assign(response->Data().begin(), response->Data().end());
        });
    if (fragmentSize > 0) request->UseStreaming(fragmentSize);
    engine->Service<HttpClient>().Send(request);
    return request;
  }
  std::size_t inFlight() { return engine->Service<PendingWork>().inFlight(); }

  testing::TestEngine engine;
  std::shared_ptr<MemoryHttpTransport> transport = std::make_shared<MemoryHttpTransport>();
};

TEST_F(MemoryTransportTest, AnAnswerArrivesOnTheNextFrameAndCountsAsInFlightUntilThen) {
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

  engine->Step(0.1);
  EXPECT_THAT(ok.states, ElementsAre(HttpRequestState::Finished));
  EXPECT_EQ(ok.body, "hello");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(missing.status, 404);
  EXPECT_THAT(refused.states, ElementsAre(HttpRequestState::Error));
  EXPECT_EQ(failed->Exception(), "connection refused: h:1");
  EXPECT_EQ(inFlight(), 0u);
  ASSERT_EQ(transport->requests().size(), 3u);
  EXPECT_EQ(transport->requests()[0].url, "http://game.test/ok");
}

TEST_F(MemoryTransportTest, AHeldRequestWaitsForItsAnswerOrItsAbort) {
  transport->SetHandler([](const HttpJob&) { return std::optional<MemoryHttpAnswer>(); });
  Seen answered, aborted;
  Send("http://game.test/a", answered);
  auto dropped = Send("http://game.test/b", aborted);
  for (int i = 0; i < 100; ++i) engine->Step(1.0);  // game time alone answers nothing
  EXPECT_TRUE(answered.states.empty());
  EXPECT_EQ(inFlight(), 2u);
  ASSERT_EQ(transport->held().size(), 2u);

  EXPECT_TRUE(transport->Answer(transport->held()[0], MemoryHttpAnswer::Ok("late")));
  EXPECT_FALSE(transport->Answer(12345, MemoryHttpAnswer::Ok("")));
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
  Send("http://game.test/file", seen, 3);
  engine->Step(0.1);
  EXPECT_THAT(seen.states, ElementsAre(HttpRequestState::Finished));
  EXPECT_THAT(seen.fragments, ElementsAre("abc", "def", "g"));
}

}  // namespace
}  // namespace engine
