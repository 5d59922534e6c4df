// The version check and the store redirect, against the server running in-process.

#include "apps/devserver/version_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "apps/devserver/md5.h"
#include "test_server.h"

namespace devserver {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Tests that use this fixture share one setup: base path /game/, big versions 1.4.0 (newest) and
// 1.2.0 (oldest compatible), and resource packages 2 and 3. The packages are written before the
// server starts, and the expected values in the tests follow from these numbers.
class VersionCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture_.dir().Write("root/packages/res_2.zip", "older package");
    // The size of 5000 bytes is repeated in the download test and in the expected log line.
    fixture_.dir().Write("root/packages/res_3.zip", testing::PatternBytes(5000));
    Config config;
    config.base = "/game/";
    config.storeUrl = "https://store.example/app";
    config.versions.appId = "7";
    config.versions.newestBigVersion = "1.4.0";
    config.versions.bigVersionCompatible = "1.2.0";
    config.versions.resources = {{2, "packages/res_2.zip"}, {3, "packages/res_3.zip"}};
    Start(std::move(config));
  }
  void Start(Config config) { fixture_.Serve(std::move(config)); }

  // Posts the form and returns the parsed answer. Failures are recorded with EXPECT because a
  // function that returns a value cannot use ASSERT; with no answer the caller gets a null JSON
  // value.
  json Check(const httplib::Params& form) {
    auto client = fixture_.Client();
    const auto res = client->Post("/game/Version/checkAppVersion", form);
    EXPECT_TRUE(res) << "no answer";
    if (!res) return json();
    // Refused requests come with HTTP 200 as well; the error is told by "code" inside the JSON.
    EXPECT_EQ(res->status, 200);
    // The last argument turns exceptions off, so a body that is not JSON gives a discarded value,
    // which the next line reports together with the text received.
    const json answer = json::parse(res->body, nullptr, false);
    EXPECT_FALSE(answer.is_discarded()) << res->body;
    return answer;
  }

  testing::ServerFixture fixture_;
};

TEST_F(VersionCheckTest, UpToDateClientHasNoUpdate) {
  const json answer = Check({{"appId", "7"}, {"bigVersion", "1.4.0"}, {"smallVersion", "3"}});
  EXPECT_EQ(answer["code"], 0);
  EXPECT_EQ(answer["message"], "ok");
  const json& data = answer["data"];
  EXPECT_EQ(data["hasUpdate"], false);
  EXPECT_EQ(data["forceUpdate"], false);
  EXPECT_EQ(data["smallVersion"], 3);
  EXPECT_EQ(data["bigVersion"], "1.4.0");
  EXPECT_EQ(data["bigVersionCompatible"], "1.2.0");
  // Without an update the URL and the MD5 are present as empty strings, not left out.
  EXPECT_EQ(data["packageUrl"], "");
  EXPECT_EQ(data["md5"], "");
}

TEST_F(VersionCheckTest, OlderClientGetsNewestPackageThatDownloadsWithThatMd5) {
  // Small version 1 is behind both packages. The answer goes straight to 3, not by way of 2, and
  // big version 1.3.0 lies between 1.2.0 and 1.4.0, so the update is not forced.
  const json answer = Check({{"appId", "7"}, {"bigVersion", "1.3.0"}, {"smallVersion", "1"}});
  ASSERT_EQ(answer["code"], 0) << answer.dump();
  const json& data = answer["data"];
  EXPECT_EQ(data["hasUpdate"], true);
  EXPECT_EQ(data["forceUpdate"], false);
  EXPECT_EQ(data["smallVersion"], 3);
  const std::string url = data["packageUrl"];
  // The URL is made of the port the server really got, the base path and the package path from the
  // config.
  EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(fixture_.server().port()) +
                     "/game/packages/res_3.zip");
  // MD5 of the file as computed independently of the server's cache, and of what it serves.
  const auto expected = FileMd5((fixture_.root() / "packages/res_3.zip").string());
  ASSERT_TRUE(expected);
  EXPECT_EQ(data["md5"], *expected);
  EXPECT_THAT(std::string(data["md5"]), ::testing::MatchesRegex("[0-9a-f]{32}"));
  auto client = fixture_.Client();
  const auto download = client->Get("/game/packages/res_3.zip");
  ASSERT_TRUE(download);
  EXPECT_EQ(download->status, 200);
  // The same bytes that FileMd5 read from the disk come over HTTP, so the MD5 in the answer fits
  // the download.
  EXPECT_EQ(download->body, testing::PatternBytes(5000));
}

TEST(Md5, KnownDigests) {
  testing::TempDir dir;
  struct Case {
    std::string content;
    std::string md5;
  };
  // The digests are the well-known MD5 values of these texts, the first being that of an empty
  // file.
  for (const Case& c :
       {Case{"", "d41d8cd98f00b204e9800998ecf8427e"},
        Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
        Case{"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"}}) {
    dir.Write("f", c.content);
    EXPECT_EQ(FileMd5((dir.path() / "f").string()), c.md5) << c.content;
  }
  // A missing file gives no digest, which keeps it apart from an empty file.
  EXPECT_EQ(FileMd5((dir.path() / "missing").string()), std::nullopt);
}

TEST_F(VersionCheckTest, ClientBelowCompatibleVersionIsForced) {
  // The small version is up to date, so the force comes from the big version alone: 1.1.9 is below
  // 1.2.0.
  const json answer = Check({{"appId", "7"}, {"bigVersion", "1.1.9"}, {"smallVersion", "3"}});
  ASSERT_EQ(answer["code"], 0);
  EXPECT_EQ(answer["data"]["forceUpdate"], true);
  // Compared by number, not as text: 1.10.0 is above 1.2.0.
  const json newer = Check({{"appId", "7"}, {"bigVersion", "1.10.0"}, {"smallVersion", "3"}});
  EXPECT_EQ(newer["data"]["forceUpdate"], false);
}

TEST_F(VersionCheckTest, BadRequestsAnswerAnErrorCode) {
  struct Case {
    httplib::Params form;
    int code;
    std::string message;
  };
  // The first three rows leave out one field each, the next two send text where a version or a
  // number is due, and the last is well formed but for another app. The message has to name the
  // field, or the app id, so that the sender can tell what was wrong.
  const std::vector<Case> cases = {
      {{{"bigVersion", "1.4.0"}, {"smallVersion", "3"}}, kCodeBadField, "appId"},
      {{{"appId", "7"}, {"smallVersion", "3"}}, kCodeBadField, "bigVersion"},
      {{{"appId", "7"}, {"bigVersion", "1.4.0"}}, kCodeBadField, "smallVersion"},
      {{{"appId", "7"}, {"bigVersion", "one"}, {"smallVersion", "3"}}, kCodeBadField, "bigVersion"},
      {{{"appId", "7"}, {"bigVersion", "1.4.0"}, {"smallVersion", "x3"}},
       kCodeBadField,
       "smallVersion"},
      {{{"appId", "8"}, {"bigVersion", "1.4.0"}, {"smallVersion", "3"}},
       kCodeUnknownApp,
       "unknown appId: 8"},
  };
  for (const Case& c : cases) {
    const json answer = Check(c.form);
    EXPECT_EQ(answer["code"], c.code) << answer.dump();
    EXPECT_THAT(std::string(answer["message"]), HasSubstr(c.message));
    // On an error "data" is there but null, so a client has to look at "code" before it reads into
    // "data".
    EXPECT_TRUE(answer["data"].is_null());
  }
}

TEST(VersionCheck, MissingPackageIsReportedNotHandedOut) {
  Versions versions;
  versions.resources = {{4, "packages/gone.zip"}};
  // Calls the function without a server. The lambda takes the place of the MD5 lookup and finds no
  // file; the client's small version 1 is below 4, so the package would otherwise have been
  // offered.
  const json answer = CheckVersion(versions, {"0", "1.0.0", "1"}, "http://127.0.0.1:1/",
                                   [](const std::string&) { return std::nullopt; });
  EXPECT_EQ(answer["code"], kCodeMissingPackage);
  EXPECT_THAT(std::string(answer["message"]), HasSubstr("packages/gone.zip"));
}

TEST(FixedAnswer, IsReturnedAsIs) {
  testing::ServerFixture fixture;
  Config config;
  // "custom" is a key the normal answer does not have, so it shows that the configured JSON goes
  // out without being rebuilt.
  config.answer = json{{"code", 0}, {"data", {{"hasUpdate", true}, {"custom", "yes"}}}};
  fixture.Serve(config);
  auto client = fixture.Client();
  // The form is empty, which the normal check would refuse as a bad field; with a fixed answer the
  // fields do not matter.
  const auto res = client->Post("/Version/checkAppVersion", httplib::Params{});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(json::parse(res->body), *config.answer);
}

TEST_F(VersionCheckTest, StoreLinkRedirects) {
  auto client = fixture_.Client();
  // If the client followed the redirect, it would try to reach the store's host instead of
  // returning the 302.
  client->set_follow_location(false);
  const auto res = client->Get("/game/version/gotoAppStore");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 302);
  EXPECT_EQ(res->get_header_value("Location"), "https://store.example/app");
}

TEST_F(VersionCheckTest, RoutesOutsideTheBaseAreNotFound) {
  auto client = fixture_.Client();
  // The same paths work under /game/. An empty form gives 404 here and not a bad-field answer, so
  // the route itself is not found.
  const auto post = client->Post("/Version/checkAppVersion", httplib::Params{});
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 404);
  const auto get = client->Get("/packages/res_3.zip");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 404);
}

TEST_F(VersionCheckTest, EachRequestIsLoggedOnOneLine) {
  Check({{"appId", "7"}, {"bigVersion", "1.4.0"}, {"smallVersion", "3"}});
  auto client = fixture_.Client();
  ASSERT_TRUE(client->Get("/game/packages/res_3.zip"));
  // The log is a plain string stream that the server writes to, so the server is stopped before it
  // is read; a line could otherwise still be on its way.
  fixture_.server().Stop();
  const std::string log = fixture_.log();
  EXPECT_THAT(
      log, ::testing::ContainsRegex("POST /game/Version/checkAppVersion 200 [0-9]+B [0-9]+ms\n"));
  // The size is that of res_3.zip; the duration after it varies and is left out of the comparison.
  EXPECT_THAT(log, HasSubstr("GET /game/packages/res_3.zip 200 5000B "));
}

}  // namespace
}  // namespace devserver
