// The local game server driven through the shell's own HTTP client, as the game talks to it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "apps/devserver/config.h"
#include "platform/net/http_client.h"
#include "platform/net/http_request.h"
#include "platform/net/http_response.h"
#include "support/test_engine.h"
#include "test_server.h"

namespace devserver::testing {
namespace {

using engine::HttpRequest;
using engine::HttpRequestState;

// Make and Run share the fields at the end of the class: Make clears finished and installs a
// callback that stores the outcome, and Run steps the engine until that callback has set finished.
// Each request therefore needs its own Make before its Run, one request at a time, and Serve must
// come before Make, which asks the running server for its address.
class ThroughClientTest : public ::testing::Test {
 protected:
  // Sends the request and steps frames until its final callback (bounded).
  HttpRequestState Run(const std::shared_ptr<HttpRequest>& request) {
    client().Send(request);
    // With a sleep of at least 1 ms per round, this waits about three seconds or more before
    // giving up.
    for (int i = 0; i < 3000 && !finished; ++i) {
      engine->Step(0.0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // ASSERT cannot be used in a function that returns a value, so a timeout is recorded here and
    // the state is returned as it stands.
    EXPECT_TRUE(finished);
    return request->State();
  }
  std::shared_ptr<HttpRequest> Make(const std::string& path, engine::HttpMethod method) {
    // Only finished is cleared. The status and body of an earlier request stay until a new
    // response replaces them, so they mean something only after a request that brought a response.
    finished = false;
    // The path is appended without a separator, which is why the tests pass it without a leading
    // slash.
    return HttpRequest::Make(fixture.server().BaseUrl() + path, method,
                             [this](HttpRequest& r, engine::HttpResponse* response) {
                               // The callback also runs while the request is still in progress;
                               // taking such a call for the end would stop Run too early.
                               if (r.State() == HttpRequestState::Processing) return;
                               finished = true;
                               // The response can be null, and status and body are then left
                               // untouched.
                               if (response != nullptr) {
                                 status = response->StatusCode;
                                 body = response->DataAsText();
                               }
                             });
  }
  engine::HttpClient& client() { return engine->Service<engine::HttpClient>(); }

  ServerFixture fixture;
  engine::testing::TestEngine engine;
  bool finished = false;
  int status = 0;
  std::string body;
};

TEST_F(ThroughClientTest, VersionCheckOffersTheNewerResourcePackage) {
  fixture.dir().Write("root/packages/res_3.zip", "package bytes");
  Config config;
  // The client below reports small version 1, which is lower than 3, so this package is offered.
  config.versions.resources = {{3, "packages/res_3.zip"}};
  fixture.Serve(config);
  auto request = Make("Version/checkAppVersion", engine::HttpMethod::Post);
  request->AddField("appId", "0");
  request->AddField("bigVersion", "1.0.0");
  request->AddField("smallVersion", "1");
  ASSERT_EQ(Run(request), HttpRequestState::Finished);
  ASSERT_EQ(status, 200);
  const auto answer = nlohmann::json::parse(body);
  EXPECT_EQ(answer["code"], 0);
  EXPECT_EQ(answer["data"]["hasUpdate"], true);
  EXPECT_EQ(answer["data"]["smallVersion"], 3);
  EXPECT_THAT(answer["data"]["packageUrl"].get<std::string>(),
              ::testing::EndsWith("/packages/res_3.zip"));
  EXPECT_EQ(answer["data"]["md5"].get<std::string>().size(), 32u);
}

TEST_F(ThroughClientTest, FaultsReachTheClientAsTheGameWouldSeeThem) {
  fixture.dir().Write("root/big.zip", PatternBytes(100000));
  Config config;
  Fault drop;
  drop.path = "/big.zip";
  // The file has 100000 bytes, so the connection breaks after a hundredth of it. The client has to
  // report that as Error and not as a short but finished download.
  drop.dropAfterBytes = 1000;
  Fault fail;
  fail.path = "*checkAppVersion";
  // Just the first matching request fails, and this test sends one. The leading star in the path
  // stands for whatever comes before "checkAppVersion".
  fail.failFirst = 1;
  fail.status = 503;
  config.faults = {drop, fail};
  fixture.Serve(config);

  auto download = Make("big.zip", engine::HttpMethod::Get);
  EXPECT_EQ(Run(download), HttpRequestState::Error);  // the connection closed early

  auto check = Make("Version/checkAppVersion", engine::HttpMethod::Post);
  check->AddField("appId", "0");
  check->AddField("bigVersion", "1.0.0");
  check->AddField("smallVersion", "0");
  // An HTTP error status is still a complete exchange: the request ends as Finished, and the 503
  // shows in the status alone.
  ASSERT_EQ(Run(check), HttpRequestState::Finished);
  EXPECT_EQ(status, 503);
}

TEST_F(ThroughClientTest, IgnoredRangeAnswersTheWholeBody) {
  fixture.dir().Write("root/res.zip", PatternBytes(5000));
  Config config;
  Fault ignore;
  ignore.path = "/res.zip";
  ignore.ignoreRange = true;
  config.faults = {ignore};
  fixture.Serve(config);
  auto request = Make("res.zip", engine::HttpMethod::Get);
  // Asks for the bytes from 1000 on, but the fault makes the server answer 200 with all 5000. A
  // caller that resumes a download has to look at the status, because appending this body to the
  // first 1000 bytes would spoil the file.
  request->SetRangeHeader(1000);
  ASSERT_EQ(Run(request), HttpRequestState::Finished);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, PatternBytes(5000));
}

}  // namespace
}  // namespace devserver::testing
