// The QA faults, each against the server running in-process.

#include "apps/devserver/faults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "test_server.h"

namespace devserver {
namespace {

// Checks the path patterns, the effect of each fault on real HTTP answers, and how several
// matching rules combine. The fixture writes one large file for the faults to hit and a small one
// outside their patterns, then starts the server with the given rules. The size is far above the
// 1000 bytes after which the drop test cuts, so a cut body cannot pass for a whole one.
constexpr std::size_t kSize = 200'000;

// A pattern must match the whole text, so ".zip" does not accept ".zip.tmp". A star matches a run
// of characters, slashes included, or nothing at all; a question mark matches exactly one. In the
// last case the first star can take "X" and the second "Yb".
TEST(GlobMatch, Patterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  for (const Case& c :
       {Case{"/packages/*.zip", "/packages/res_3.zip", true},
        Case{"/packages/*.zip", "/packages/res_3.zip.tmp", false},
        Case{"/packages/*", "/packages/a/b.zip", true},
        Case{"*checkAppVersion", "/game/Version/checkAppVersion", true},
        Case{"*checkAppVersion", "/game/version/gotoAppStore", false},
        Case{"/res_?.zip", "/res_3.zip", true}, Case{"/res_?.zip", "/res_31.zip", false},
        Case{"*", "", true}, Case{"/a*b*c", "/aXbYbc", true}}) {
    EXPECT_EQ(GlobMatch(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
  }
}

class FaultsTest : public ::testing::Test {
 protected:
  // The rules go in with the Config when the server starts, so a test calls this once, before it
  // asks for a client.
  void Serve(std::vector<Fault> faults) {
    fixture_.dir().Write("root/packages/res_3.zip", testing::PatternBytes(kSize));
    fixture_.dir().Write("root/other.txt", "other");
    Config config;
    config.faults = std::move(faults);
    fixture_.Serve(std::move(config));
  }
  testing::ServerFixture fixture_;
};

TEST_F(FaultsTest, DelayHoldsBackMatchingRequestsOnly) {
  Fault fault;
  fault.path = "/packages/*";
  fault.delayMs = 1000;
  Serve({fault});
  auto client = fixture_.Client();
  auto timed = [&](const char* path) {
    const auto start = std::chrono::steady_clock::now();
    const auto res = client->Get(path);
    EXPECT_TRUE(res && res->status == 200) << path;
    return std::chrono::steady_clock::now() - start;
  };
  // The delayed request goes first because its duration is the yardstick for the other one.
  const auto delayed = timed("/packages/res_3.zip");
  EXPECT_GE(delayed, std::chrono::milliseconds(1000));
  // Not held back: measured against the delayed request, not a fixed bound, so that a loaded
  // machine slows both alike.
  EXPECT_LT(timed("/other.txt"), delayed - std::chrono::milliseconds(500));
}

TEST_F(FaultsTest, FailFirstFailsThatManyThenServes) {
  Fault fault;
  fault.path = "/packages/*.zip";
  fault.failFirst = 2;
  fault.status = 503;
  Serve({fault});
  auto client = fixture_.Client();
  std::vector<int> statuses;
  // Two requests use up failFirst and the next two are served, which shows that the count does not
  // start again.
  for (int i = 0; i < 4; ++i) {
    const auto res = client->Get("/packages/res_3.zip");
    ASSERT_TRUE(res);
    statuses.push_back(res->status);
  }
  EXPECT_EQ(statuses, (std::vector<int>{503, 503, 200, 200}));
  const auto other = client->Get("/other.txt");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
}

TEST_F(FaultsTest, DropAfterBytesCutsTheBodyShortOfItsLength) {
  Fault fault;
  fault.path = "/packages/*";
  fault.dropAfterBytes = 1000;
  Serve({fault});
  auto client = fixture_.Client();
  std::string received;
  std::string announced;
  // The callbacks collect headers and data as they arrive, because a failed transfer gives back no
  // response to read them from.
  const auto res = client->Get(
      "/packages/res_3.zip",
      [&](const httplib::Response& response) {
        announced = response.get_header_value("Content-Length");
        return true;
      },
      [&](const char* data, std::size_t length) {
        received.append(data, length);
        return true;
      });
  EXPECT_FALSE(res) << "the transfer should fail";
  // The full length is announced although 1000 bytes are sent; this mismatch is what the client
  // reports as a failure.
  EXPECT_EQ(announced, std::to_string(kSize));
  EXPECT_EQ(received, testing::PatternBytes(kSize).substr(0, 1000));
  // A range request is cut the same way, counted from the start of the slice.
  received.clear();
  // A status other than 206 would cancel the transfer and also give an empty result, but then
  // nothing would be received and the last check would fail.
  const auto slice = client->Get(
      "/packages/res_3.zip", {{"Range", "bytes=5000-"}},
      [&](const httplib::Response& response) { return response.status == 206; },
      [&](const char* data, std::size_t length) {
        received.append(data, length);
        return true;
      });
  EXPECT_FALSE(slice);
  // Bytes 5000 to 5999 of the file.
  EXPECT_EQ(received, testing::PatternBytes(kSize).substr(5000, 1000));
}

TEST_F(FaultsTest, IgnoreRangeSendsTheWholeFile) {
  Fault fault;
  fault.path = "/packages/*";
  fault.ignoreRange = true;
  Serve({fault});
  auto client = fixture_.Client();
  const auto res = client->Get("/packages/res_3.zip", {{"Range", "bytes=100-"}});
  ASSERT_TRUE(res);
  // The client asked for the file from byte 100 on, yet gets 200 and all of it from byte 0, as
  // from a server without range support.
  EXPECT_EQ(res->status, 200);
  EXPECT_FALSE(res->has_header("Content-Range"));
  EXPECT_EQ(res->body, testing::PatternBytes(kSize));
}

TEST_F(FaultsTest, VersionAnswerSpoilsTheVersionCheck) {
  Fault empty;
  empty.path = "/Version/*";
  empty.versionAnswer = VersionAnswer::kEmpty;
  Serve({empty});
  auto client = fixture_.Client();
  const auto res =
      client->Post("/Version/checkAppVersion",
                   httplib::Params{{"appId", "0"}, {"bigVersion", "1.0.0"}, {"smallVersion", "0"}});
  ASSERT_TRUE(res);
  // The status stays 200, so a client can notice this fault just by looking at the body.
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "");
}

// Uses a fixture of its own, as no files are needed, and takes the rule from the --fault text
// form.
TEST(FaultsNotJson, VersionAnswerIsNotJson) {
  testing::ServerFixture fixture;
  Config config;
  config.faults.push_back(ParseFaultArgument("path=*checkAppVersion,versionAnswer=notJson"));
  fixture.Serve(config);
  auto client = fixture.Client();
  const auto res = client->Post("/Version/checkAppVersion", httplib::Params{});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_FALSE(res->body.empty());
  // With exceptions turned off, the parser marks malformed text as discarded. Empty text would
  // count as malformed too, so the body is first checked not to be empty.
  EXPECT_TRUE(nlohmann::json::parse(res->body, nullptr, false).is_discarded()) << res->body;
}

// All three rules match "/p/a.zip", the second by its ending. The values are positional: path,
// delay, failFirst, status, drop point, ignoreRange, version answer.
TEST(FaultTable, EffectsOfSeveralRulesAddUp) {
  Fault slow{"/p/*", 100, 0, 503, std::nullopt, false, VersionAnswer::kNormal};
  Fault slower{"*.zip", 50, 1, 500, 700, true, VersionAnswer::kNormal};
  Fault cut{"/p/*", 0, 0, 503, 300, false, VersionAnswer::kNormal};
  FaultTable table({slow, slower, cut});
  const FaultEffects first = table.ForRequest("/p/a.zip");
  // Delays are summed: 100 + 50 + 0 = 150.
  EXPECT_EQ(first.delayMs, 150);
  EXPECT_EQ(first.failStatus, 500);
  // Of the drop points 700 and 300 the smaller one wins; the rule without one has no say.
  EXPECT_EQ(first.dropAfterBytes, 300);
  EXPECT_TRUE(first.ignoreRange);
  const FaultEffects second = table.ForRequest("/p/a.zip");
  // The single failure of the second rule was used up by the first request.
  EXPECT_EQ(second.failStatus, std::nullopt);
  const FaultEffects none = table.ForRequest("/q/a.txt");
  EXPECT_EQ(none.delayMs, 0);
  EXPECT_EQ(none.dropAfterBytes, std::nullopt);
  EXPECT_FALSE(none.ignoreRange);
}

}  // namespace
}  // namespace devserver
