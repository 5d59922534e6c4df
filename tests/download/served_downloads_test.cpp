// The download engine against servers it did not write its own answers for: the development
// server and Debian's nginx, each serving one folder of files on 127.0.0.1. Every test runs
// against both. Without nginx installed its half is skipped with a message (CI installs it,
// and there a missing nginx fails).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/devserver/config.h"
#include "apps/devserver/server.h"
#include "download_fixture.h"
#include "platform/net/http_client.h"
#include "platform/net/http_request.h"
#include "platform/net/http_response.h"
#include "support/nginx_server.h"

namespace download_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class ServerKind { DevServer, Nginx };

std::string KindName(const ::testing::TestParamInfo<ServerKind>& info) {
  return info.param == ServerKind::DevServer ? "DevServer" : "Nginx";
}

// One of the two servers over a folder. Both log one line per request that starts with the
// method, the path and the status.
class StaticServer {
 public:
  StaticServer(ServerKind kind, const fs::path& root) : kind_(kind) {
    if (kind == ServerKind::Nginx) {
      nginx_ = std::make_unique<engine::testing::NginxServer>(
          engine::testing::NginxServer::Options{root, {}});
      return;
    }
    devserver::Config config;
    config.root = root.string();
    dev_ = std::make_unique<devserver::DevServer>(std::move(config), devLog_);
    dev_->Start(0);
  }
  std::string Base() const { return nginx_ ? nginx_->BaseUrl() : dev_->BaseUrl(); }

  // The statuses of the `expected` requests for `path`, in order (the development server is
  // stopped first, so that its log is complete: stop the client before, or the server waits for
  // its kept-alive connections to time out).
  std::vector<int> Statuses(const std::string& path, std::size_t expected) {
    std::vector<std::string> lines;
    if (nginx_) {
      const auto end = std::chrono::steady_clock::now() + 5s;
      do {
        lines = Matching(nginx_->AccessLog(), path);
      } while (lines.size() < expected && std::chrono::steady_clock::now() < end &&
               (std::this_thread::sleep_for(5ms), true));
    } else {
      dev_->Stop();
      std::istringstream in(devLog_.str());
      std::vector<std::string> all;
      for (std::string line; std::getline(in, line);) all.push_back(line);
      lines = Matching(all, path);
    }
    std::vector<int> statuses;
    for (const std::string& line : lines) {
      std::istringstream fields(line);
      std::string method, uri;
      int status = 0;
      fields >> method >> uri >> status;
      statuses.push_back(status);
    }
    return statuses;
  }

  // How many connections the requests so far came on; nullopt where the server does not say.
  std::optional<std::size_t> Connections(std::size_t requests) const {
    if (!nginx_) return std::nullopt;
    nginx_->WaitForAccessLog(requests, 5s);
    std::set<std::string> serials;
    for (const std::string& line : nginx_->AccessLog()) {
      const std::size_t at = line.find("connection=");
      if (at != std::string::npos) serials.insert(line.substr(at, line.find(' ', at) - at));
    }
    return serials.size();
  }

 private:
  static std::vector<std::string> Matching(const std::vector<std::string>& lines,
                                           const std::string& path) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
      std::istringstream fields(line);
      std::string method, uri;
      fields >> method >> uri;
      if (uri == path) out.push_back(line);
    }
    return out;
  }

  ServerKind kind_;
  std::unique_ptr<engine::testing::NginxServer> nginx_;
  std::ostringstream devLog_;
  std::unique_ptr<devserver::DevServer> dev_;
};

class ServedDownloadsTest : public DownloadFixture,
                            public ::testing::WithParamInterface<ServerKind> {
 protected:
  void SetUp() override {
    overTheNetwork = true;
    DownloadFixture::SetUp();
    if (GetParam() == ServerKind::Nginx && engine::testing::NginxServer::Binary().empty()) {
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true") {
        FAIL() << "nginx is not installed, but CI installs it from packages.txt";
      }
      GTEST_SKIP() << "nginx is not installed (Debian package nginx-light, listed in "
                      "packages.txt): the tests against it are skipped";
    }
    root = engine.dir.path() / "served";
    fs::create_directories(root);
    WriteFile((root / "pkg.zip").string(), Pattern(kZipBytes));
    for (int i = 0; i < kSmallFiles; ++i) {
      WriteFile((root / ("small/" + std::to_string(i) + ".txt")).string(),
                Pattern(1000 + static_cast<std::size_t>(i), static_cast<std::size_t>(i)));
    }
    served = std::make_unique<StaticServer>(GetParam(), root);
  }

  void TearDown() override {
    StopClient();
    served.reset();
  }

  // Ends the engine and with it the HTTP client's connections.
  void StopClient() {
    if (!engine.engine) return;
    DownloadFixture::TearDown();
    engine.engine.reset();
  }

  bool Done(const Events& events) const {
    return !events.successes.empty() || !events.failures.empty();
  }

  static constexpr std::size_t kZipBytes = 10'000'000;
  static constexpr int kSmallFiles = 12;
  fs::path root;
  std::unique_ptr<StaticServer> served;
};

// How a ".zip" download starts out, and the statuses the server answered it with.
struct ZipCase {
  const char* name;
  std::optional<std::string> temp;  // the temporary file left by an earlier attempt
  std::vector<int> statuses;
};

TEST_P(ServedDownloadsTest, AZipArrivesWholeOrContinuesFromItsTemporaryFile) {
  const ZipCase cases[] = {
      {"fresh", std::nullopt, {200}},
      // Continued from byte 3,000,000: the answer's length is 7,000,000, the size 10,000,000.
      {"continued", Pattern(3'000'000), {206}},
      // Longer than the file: 416, the temporary file is dropped and the retry starts at 0.
      {"past the end", std::string(kZipBytes + 10, 'x'), {416, 200}},
  };
  std::vector<int> statuses;
  for (const ZipCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string local = TempPath(std::string("zip/") + c.name + "/pkg.zip");
    if (c.temp) WriteFile(local + ".temp", *c.temp);
    Events events;
    Download(served->Base(), "pkg.zip", local, 100, events);
    ASSERT_TRUE(StepUntil([&] { return Done(events); }));
    ASSERT_EQ(events.successes.size(), 1u);
    EXPECT_EQ(events.successes[0].TotalSize, static_cast<int>(kZipBytes));
    ASSERT_FALSE(events.progress.empty());
    EXPECT_EQ(events.progress.front().TotalSize, static_cast<int>(kZipBytes));
    if (c.temp && c.temp->size() < kZipBytes) {
      EXPECT_GE(events.progress.front().DownloadSize, static_cast<int>(c.temp->size()));
    }
    EXPECT_TRUE(ReadFile(local) == Pattern(kZipBytes));
    EXPECT_FALSE(fs::exists(local + ".temp"));
    statuses.insert(statuses.end(), c.statuses.begin(), c.statuses.end());
  }
  StopClient();
  EXPECT_EQ(served->Statuses("/pkg.zip", statuses.size()), statuses);
}

TEST_P(ServedDownloadsTest, AMissingFileFailsOnceAfterItsRetriesAndLeavesNothingBehind) {
  const std::string local = TempPath("missing/gone.zip");
  Events events;
  Download(served->Base(), "gone.zip", local, 100, events);
  ASSERT_TRUE(StepUntil([&] { return Done(events); }));
  ASSERT_EQ(events.failures.size(), 1u);
  EXPECT_EQ(events.failures[0].Error.ErrorMsg.rfind("Status Code: 404-Not Found Message: ", 0), 0u)
      << events.failures[0].Error.ErrorMsg;
  EXPECT_FALSE(fs::exists(local));
  EXPECT_FALSE(fs::exists(local + ".temp"));
  StopClient();
  EXPECT_EQ(served->Statuses("/gone.zip", 4), (std::vector<int>{404, 404, 404, 404}));
}

TEST_P(ServedDownloadsTest, SmallFilesArriveIntactOverKeptAliveConnections) {
  std::vector<Events> events(kSmallFiles);
  for (int i = 0; i < kSmallFiles; ++i) {
    Download(served->Base(), "small/" + std::to_string(i) + ".txt",
             TempPath("small/" + std::to_string(i) + ".txt"), 100, events[i]);
  }
  ASSERT_TRUE(StepUntil([&] {
    for (const Events& e : events) {
      if (!Done(e)) return false;
    }
    return true;
  }));
  for (int i = 0; i < kSmallFiles; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(events[i].successes.size(), 1u);
    EXPECT_EQ(ReadFile(TempPath("small/" + std::to_string(i) + ".txt")),
              Pattern(1000 + static_cast<std::size_t>(i), static_cast<std::size_t>(i)));
  }
  // Five slots at most, and the connections are reused rather than opened per file.
  if (const auto connections = served->Connections(kSmallFiles)) {
    EXPECT_LE(*connections, 6u);
  }
}

TEST_P(ServedDownloadsTest, HeadAnswersTheLengthWithoutABody) {
  bool done = false;
  auto request = engine::HttpRequest::Make(served->Base() + "pkg.zip", engine::HttpMethod::Head,
                                           [&](engine::HttpRequest& r, engine::HttpResponse*) {
                                             done = engine::IsFinalState(r.State());
                                           });
  engine->Service<engine::HttpClient>().Send(request);
  ASSERT_TRUE(StepUntil([&] { return done; }));
  ASSERT_EQ(request->State(), engine::HttpRequestState::Finished);
  engine::HttpResponse& response = *request->Response();
  EXPECT_EQ(response.StatusCode, 200);
  EXPECT_EQ(response.GetFirstHeaderValue("content-length"), std::to_string(kZipBytes));
  EXPECT_EQ(response.GetFirstHeaderValue("accept-ranges"), "bytes");
  EXPECT_TRUE(response.Data().empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, ServedDownloadsTest,
                         ::testing::Values(ServerKind::DevServer, ServerKind::Nginx), KindName);

}  // namespace
}  // namespace download_test
