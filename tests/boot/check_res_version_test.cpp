// The version check: the decision table of the server's codes and every transport problem as
// code 2 with a retry against a real game server on 127.0.0.1 (the development server, in this
// process, with its faults), and the request's form against a server of the test's own, so
// that the real client is what is proven; the hot-fix schedule, the forced update and the
// new-version offer with the same answers computed in memory, wholly on the virtual clock.

#include "boot/check_res_version.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "apps/devserver/server.h"
#include "boot/check_update_http_request.h"
#include "boot/game_manager.h"
#include "boot/game_startup_workflow.h"
#include "boot/startup_task.h"
#include "boot/version_reader.h"
#include "common/app_const.h"
#include "loading_widgets.h"
#include "memory_game_server.h"
#include "platform/net/http_client.h"
#include "platform/net/memory_http_transport.h"
#include "support/case_names.h"
#include "support/step_until.h"
#include "support/test_engine.h"
#include "version_files.h"

namespace {

using engine::testing::TempDir;
using engine::testing::TestEngine;
using nlohmann::json;
using ::testing::Contains;
using ::testing::HasSubstr;

// The task after the check: records that the flow went on.
class NextTask : public StartupTask {
 public:
  NextTask(GameStartupWorkflow& w, bool& started) : StartupTask(w, "next", 1), started_(started) {}
  void Start() override { started_ = true; }
  void Tick() override {}

 private:
  bool& started_;
};

// A port on 127.0.0.1 that nothing listens on: a server's, after it stopped.
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);  // bound, never listening, now closed
  return port;
}

class CheckResVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VersionReader::Forget();
    savedUrl_ = AppConst::HTTP_SERVER_IP;
    savedHotUpdate_ = AppConst::HotUpdate;
    std::filesystem::create_directories(root.path() / "packages");
    tip = &boot_testing::MakeTipWindow(*engine);
    force = &boot_testing::MakeForceUpdateTipWindow(*engine);
    newVersion = &boot_testing::MakeNewVersionWindow(*engine);
    // Outside "SceneMain" the manager's own flow skips the check; the test builds its own.
    gm = &engine->CreateObject("GameManager").AddComponent<GameManager>();
    gm->workflow.reset();
    gm->StartFromLoadingScene = true;
    engine->log().SetEnabled(true);
    engine->log().AddReceiver([this](const std::string& message, const std::string&,
                                     engine::LogLevel) { lines.push_back(message); });
    engine::HttpClientOptions options;
    options.connectTimeoutSeconds = 2.0;
    options.stallTimeoutSeconds = 0.5;
    engine->Service<engine::HttpClient>().SetOptions(options);
    flow = std::make_unique<GameStartupWorkflow>(*gm);
    flow->AddTask(std::make_unique<CheckResVersion>(*flow));
    flow->AddTask(std::make_unique<NextTask>(*flow, nextStarted));
  }
  void TearDown() override {
    flow.reset();
    // The engine's HTTP client goes first, closing its kept-alive connections, so that the
    // server does not wait them out when it stops.
    engine.engine.reset();
    if (server) server->Stop();
    AppConst::HTTP_SERVER_IP = savedUrl_;
    AppConst::HotUpdate = savedHotUpdate_;
    VersionReader::Forget();
  }

  // The config of a server whose newest application version is the one the engine reports.
  devserver::Config Config() const {
    devserver::Config config;
    config.root = root.path().string();
    config.versions.newestBigVersion = "1.0.0";
    config.versions.bigVersionCompatible = "1.0.0";
    return config;
  }
  void Serve(devserver::Config config) {
    server = std::make_unique<devserver::DevServer>(std::move(config), serverLog);
    server->Start(0);
    AppConst::HTTP_SERVER_IP = server->BaseUrl();
  }
  // The same answers as Serve's server, from memory on the frame after the request.
  void ServeFromMemory(devserver::Config config) {
    auto transport = std::make_shared<engine::MemoryHttpTransport>();
    transport->SetHandler(boot_testing::VersionCheckHandler(std::move(config)));
    engine->SetService(std::make_shared<engine::HttpClient>(*engine, transport));
    AppConst::HTTP_SERVER_IP = boot_testing::kGameServer;
    inMemory = true;
  }
  // Steps frames (20 ms of game time each) until `done` holds; against the real server in real
  // time while the request is in flight, from memory on the virtual clock alone (10 s of it).
  bool StepUntil(const std::function<bool()>& done) {
    if (!inMemory) return engine::testing::StepUntil(*engine, 0.02, done) >= 0;
    for (int i = 0; i < 500 && !done(); ++i) engine->Step(0.02);
    return done();
  }
  bool Shown(const engine::Component& c) const { return c.sceneObject().activeSelf(); }
  // Runs the flow until the check finished or put up a dialog.
  bool RunCheck() {
    flow->StartFlow();
    return StepUntil(
        [&] { return nextStarted || Shown(*tip) || Shown(*force) || Shown(*newVersion); });
  }
  std::string StoreUrl() const { return AppConst::HTTP_SERVER_IP + "version/gotoAppStore"; }

  // Declared before the engine: the log receiver writes here until the engine is gone.
  std::vector<std::string> lines;
  TempDir root;
  TestEngine engine;
  std::ostringstream serverLog;
  std::unique_ptr<devserver::DevServer> server;
  bool inMemory = false;
  TipWindow* tip = nullptr;
  ForceUpdateTipWindow* force = nullptr;
  NewVersionWindow* newVersion = nullptr;
  GameManager* gm = nullptr;
  std::unique_ptr<GameStartupWorkflow> flow;
  bool nextStarted = false;

 private:
  std::string savedUrl_;
  bool savedHotUpdate_ = true;
};

// One row of the decision table for answers that end on the error dialog.
struct ErrorCase {
  const char* name;
  std::function<void(devserver::Config&)> setUp;  // null: no server at all
  std::string text;
  bool retry;
  const char* logLine;  // a line the handler logs on the way
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

devserver::Fault VersionFault() {
  devserver::Fault fault;
  fault.path = "*checkAppVersion";
  return fault;
}

// Answers the server gives on purpose: the same over the network and from memory.
const ErrorCase kAnswerCases[] = {
    {"code 1",
     [](auto& c) {
       c.answer = json{{"code", 1}, {"message", "m"}, {"data", nullptr}};
     },
     CheckResVersion::kNetworkError, false, "进来这里2"},
    {"code 2",
     [](auto& c) {
       c.answer = json{{"code", 2}, {"message", "m"}, {"data", nullptr}};
     },
     CheckResVersion::kNetworkError, true, "进来这里2"},
    {"code 1001 from the server's own check", [](auto& c) { c.versions.appId = "42"; },
     CheckResVersion::kMaintenance, false, "进来这里2"},
    {"code 1002",
     [](auto& c) {
       c.answer = json{{"code", 1002}};
     },
     CheckResVersion::kNewVersion, false, "进来这里2"},
    {"code 1003",
     [](auto& c) {
       c.answer = json{{"code", 1003}, {"message", "?"}};
     },
     "System error 1003, please reload game.", false, "进来这里2"},
    {"a negative code",
     [](auto& c) {
       c.answer = json{{"code", -7}};
     },
     "System error -7, please reload game.", false, "进来这里2"},
    {"a success without its data",
     [](auto& c) {
       c.answer = json{{"code", 0}};
     },
     CheckResVersion::kNetworkError, true, "为什么是这里2"},
    {"a code that is not a number",
     [](auto& c) {
       c.answer = json{{"code", "0"}};
     },
     CheckResVersion::kNetworkError, true, "为什么是这里2"},
};

// What only a real server (and its faults) or no server at all produce.
const ErrorCase kFaultCases[] = {
    {"an empty body",
     [](auto& c) {
       devserver::Fault f = VersionFault();
       f.versionAnswer = devserver::VersionAnswer::kEmpty;
       c.faults.push_back(f);
     },
     CheckResVersion::kNetworkError, true, "为什么是这里1"},
    {"a body that is not JSON",
     [](auto& c) {
       devserver::Fault f = VersionFault();
       f.versionAnswer = devserver::VersionAnswer::kNotJson;
       c.faults.push_back(f);
     },
     CheckResVersion::kNetworkError, true, "为什么是这里2"},
    {"an HTTP error status",
     [](auto& c) {
       devserver::Fault f = VersionFault();
       f.failFirst = 1000;
       f.status = 503;
       c.faults.push_back(f);
     },
     CheckResVersion::kNetworkError, true, "为什么是这里2"},
    {"a time-out",
     [](auto& c) {
       devserver::Fault f = VersionFault();
       f.delayMs = 1500;
       c.faults.push_back(f);
     },
     CheckResVersion::kNetworkError, true, "为什么是这里2"},
    {"no answer at all", nullptr, CheckResVersion::kNetworkError, true, "为什么是这里2"},
};

class ErrorTable : public CheckResVersionTest, public ::testing::WithParamInterface<ErrorCase> {
 protected:
  // Serves the case (from memory, or from the development server) and runs the check.
  void RunCase(const ErrorCase& c, bool fromMemory) {
    if (c.setUp) {
      devserver::Config config = Config();
      c.setUp(config);
      if (fromMemory) {
        ServeFromMemory(std::move(config));
      } else {
        Serve(std::move(config));
      }
    } else {
      AppConst::HTTP_SERVER_IP = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    }
    ASSERT_TRUE(RunCheck());
    ASSERT_TRUE(Shown(*tip));
    EXPECT_FALSE(Shown(*force));
    EXPECT_FALSE(Shown(*newVersion));
    EXPECT_FALSE(nextStarted);
    EXPECT_EQ(tip->windowText()->text, c.text);
    EXPECT_EQ(tip->buttonLabel()->text, "OK");
    EXPECT_THAT(lines, Contains(c.logLine));
    EXPECT_THAT(lines, Contains(">>>出错:版本验证 " + c.text));
    ASSERT_EQ(flow->tasks.size(), 2u);  // the check stays current

    ASSERT_TRUE(tip->okButton()->Click());
    if (c.retry) {
      // A new request, which fails the same way and shows the dialog again.
      EXPECT_FALSE(Shown(*tip));
      EXPECT_FALSE(engine->application().quitRequested());
      ASSERT_TRUE(StepUntil([&] { return tip->showCount() == 2; }));
      EXPECT_EQ(tip->windowText()->text, c.text);
    } else {
      EXPECT_TRUE(engine->application().quitRequested());
      EXPECT_THAT(lines, Contains("QUIT"));
    }
  }
};
class ErrorTableInMemory : public ErrorTable {};

TEST_P(ErrorTable, ShowsTheCodesTextAndRetriesOnlyTransportProblems) {
  RunCase(GetParam(), false);
}

TEST_P(ErrorTableInMemory, ShowsTheCodesTextAndRetriesOnlyTransportProblems) {
  RunCase(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Answers, ErrorTable, ::testing::ValuesIn(kAnswerCases),
                         engine::testing::PrintedCaseName());
INSTANTIATE_TEST_SUITE_P(Faults, ErrorTable, ::testing::ValuesIn(kFaultCases),
                         engine::testing::PrintedCaseName());
INSTANTIATE_TEST_SUITE_P(Answers, ErrorTableInMemory, ::testing::ValuesIn(kAnswerCases),
                         engine::testing::PrintedCaseName());

TEST_F(CheckResVersionTest, ARetryAfterATransportProblemGoesOnOnceTheServerAnswers) {
  devserver::Config config = Config();
  devserver::Fault fault = VersionFault();
  fault.failFirst = 1;
  config.faults.push_back(fault);
  Serve(std::move(config));
  ASSERT_TRUE(RunCheck());
  ASSERT_TRUE(Shown(*tip));
  ASSERT_TRUE(tip->okButton()->Click());
  ASSERT_TRUE(StepUntil([&] { return nextStarted; }));
  EXPECT_THAT(lines, Contains(">>>完成:版本验证"));
  EXPECT_FALSE(flow->need_update_res);
}

struct HotFixCase {
  bool hotUpdate;
  bool expectDownload;
};

void PrintTo(const HotFixCase& c, std::ostream* os) {
  *os << (c.hotUpdate ? "hot updates on" : "hot updates off");
}

class HotFix : public CheckResVersionTest, public ::testing::WithParamInterface<HotFixCase> {};

TEST_P(HotFix, AServerPackageIsScheduledOnlyWithHotUpdates) {
  const std::string package = "package bytes";
  std::ofstream(root.path() / "packages" / "res_3.zip", std::ios::binary) << package;
  devserver::Config config = Config();
  config.versions.resources.push_back({3, "packages/res_3.zip"});
  ServeFromMemory(std::move(config));
  AppConst::HotUpdate = GetParam().hotUpdate;
  flow->need_update_res = !GetParam().expectDownload;  // so that the check must set it
  ASSERT_TRUE(RunCheck());
  ASSERT_TRUE(nextStarted);
  EXPECT_EQ(flow->need_update_res, GetParam().expectDownload);
  if (GetParam().expectDownload) {
    EXPECT_EQ(flow->update_res_url, AppConst::HTTP_SERVER_IP + "packages/res_3.zip");
    // The MD5 of "package bytes".
    EXPECT_EQ(flow->md5, "92b5ee36dd2ec180e12bf3344f9cf676");
  }
  EXPECT_FALSE(Shown(*tip));
  EXPECT_THAT(lines,
              Contains("ip:" + AppConst::HTTP_SERVER_IP + "本地大版本：1.0.0 本地小版本：0"));
}

INSTANTIATE_TEST_SUITE_P(Switch, HotFix,
                         ::testing::Values(HotFixCase{true, true}, HotFixCase{false, false}),
                         engine::testing::PrintedCaseName());

TEST_F(CheckResVersionTest, AForcedUpdateShowsOnlyItsDialogWhichOpensTheStoreAndStays) {
  devserver::Config config = Config();
  config.versions.newestBigVersion = "2.0.0";
  config.versions.forceUpdate = true;
  ServeFromMemory(std::move(config));
  ASSERT_TRUE(RunCheck());
  ASSERT_TRUE(Shown(*force));
  EXPECT_FALSE(Shown(*newVersion));
  EXPECT_FALSE(Shown(*tip));
  EXPECT_EQ(force->windowText()->text, AppConst::ForceUpdateTip);
  EXPECT_EQ(force->buttonLabel()->text, "UPDATE");
  EXPECT_THAT(lines, Contains(">>>强制更新:版本验证 " + AppConst::ForceUpdateTip));
  ASSERT_TRUE(force->okButton()->Click());
  ASSERT_TRUE(force->okButton()->Click());
  EXPECT_THAT(engine->application().openedUrls(), ::testing::ElementsAre(StoreUrl(), StoreUrl()));
  EXPECT_THAT(StoreUrl(), HasSubstr("/version/gotoAppStore"));
  for (int i = 0; i < 10; ++i) engine->Step(0.1);
  EXPECT_TRUE(Shown(*force));
  EXPECT_FALSE(nextStarted);
  EXPECT_FALSE(engine->application().quitRequested());
}

TEST_F(CheckResVersionTest, ANewVersionIsOfferedAndClosingTheOfferGoesOnWithTheHotFix) {
  std::ofstream(root.path() / "packages" / "res_3.zip", std::ios::binary) << "zip";
  devserver::Config config = Config();
  config.versions.newestBigVersion = "1.2.0";
  config.versions.resources.push_back({3, "packages/res_3.zip"});
  ServeFromMemory(std::move(config));
  ASSERT_TRUE(RunCheck());
  ASSERT_TRUE(Shown(*newVersion));
  EXPECT_FALSE(nextStarted);
  ASSERT_TRUE(newVersion->btnUpdate()->Click());
  ASSERT_TRUE(newVersion->btnUpdate()->Click());
  EXPECT_THAT(engine->application().openedUrls(), ::testing::ElementsAre(StoreUrl(), StoreUrl()));
  EXPECT_TRUE(Shown(*newVersion));
  EXPECT_FALSE(nextStarted);
  ASSERT_TRUE(newVersion->btnClose()->Click());
  EXPECT_FALSE(Shown(*newVersion));
  EXPECT_TRUE(nextStarted);
  EXPECT_TRUE(flow->need_update_res);
  EXPECT_EQ(flow->update_res_url, AppConst::HTTP_SERVER_IP + "packages/res_3.zip");
}

TEST_F(CheckResVersionTest, WithoutTheLoadingSceneTheCheckIsSkipped) {
  gm->StartFromLoadingScene = false;
  flow->StartFlow();
  EXPECT_TRUE(nextStarted);
  EXPECT_THAT(lines, Contains("skip"));
  EXPECT_THAT(lines, Contains(">>>跳过:版本验证"));
}

TEST_F(CheckResVersionTest, TheFinishedHandlerWithoutACompletionDoesNothing) {
  ServeFromMemory(Config());
  auto request = std::make_shared<CheckUpdateHttpRequest>(*engine, nullptr);
  request->SetRequestData("0", "1.0.0", 0);
  request->doRequest();
  EXPECT_TRUE(StepUntil([&] { return engine->Service<engine::HttpClient>().pending() == 0; }));
  EXPECT_THAT(lines, ::testing::Not(Contains(HasSubstr("服务器请求返回"))));
}

// A server of the test's own that records what the check sends.
TEST(CheckUpdateRequestForm, ThreeFormFieldsInOrderAndAndroidSendsResourceVersionZero) {
  VersionReader::Forget();
  engine::EngineConfig config;
  config.application.platform = engine::Platform::Android;
  config.application.version = "1.4.2";
  TestEngine engine(config);
  boot_testing::ConfigureCipher(*engine);
  // The package holds resource version 5, which Android cannot read this way.
  boot_testing::WritePackage(engine->application().dataPath(), "assets/main_version.txt",
                             boot_testing::Record(5));

  httplib::Server server;
  server.set_keep_alive_max_count(1);  // no idle connection to wait out when stopping
  std::string body, contentType, path;
  server.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
    body = req.body;
    contentType = req.get_header_value("Content-Type");
    path = req.path;
    res.set_content(R"({"code": 0, "message": "", "data": {"bigVersion": "1.4.2"}})",
                    "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  const std::string saved = AppConst::HTTP_SERVER_IP;
  AppConst::HTTP_SERVER_IP = "http://127.0.0.1:" + std::to_string(port) + "/";

  std::optional<OutputStruct> answer;
  auto request = std::make_shared<CheckUpdateHttpRequest>(
      *engine, [&](const OutputStruct& out) { answer = out; });
  request->SetRequestData(AppConst::APPID(*engine), engine->application().version(),
                          VersionReader::Version(*engine));
  request->doRequest();
  engine::testing::StepUntil(*engine, 0.02, [&] { return answer.has_value(); });
  server.stop();
  thread.join();
  AppConst::HTTP_SERVER_IP = saved;
  VersionReader::Forget();

  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->code, 0);
  EXPECT_EQ(answer->data.bigVersion, "1.4.2");
  EXPECT_EQ(path, "/Version/checkAppVersion");
  EXPECT_EQ(body, "appId=0&bigVersion=1.4.2&smallVersion=0");
  EXPECT_EQ(contentType, "application/x-www-form-urlencoded");
}

TEST(OutputStructTest, ReadsTheNamedFieldsAndRefusesWhatCannotBeActedOn) {
  const auto full = ParseOutputStruct(
      R"({"code": 0, "message": "ok", "extra": 1, "data": {"bigVersion": "1.2.3",
          "bigVersionCompatible": "1.0.0", "smallVersion": 4, "packageUrl": "http://x/p.zip",
          "hasUpdate": true, "forceUpdate": false, "md5": "abc"}})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->data.bigVersion, "1.2.3");
  EXPECT_EQ(full->data.bigVersionCompatible, 0);  // not a number here: carried as 0
  EXPECT_EQ(full->data.smallVersion, 4);
  EXPECT_TRUE(full->data.hasUpdate);
  EXPECT_EQ(full->ToString(),
            "code:0, message:ok, data:bigVersion:1.2.3, bigVersionCompatible:0, smallVersion:4, "
            "packageUrl:http://x/p.zip, hasUpdate:True, forceUpdate:False, md5:abc");
  for (const char* bad :
       {"", "null", "[]", R"({"message": "no code"})", R"({"code": 1.5})",
        R"({"code": 0, "data": null})", R"({"code": 0, "message": 3, "data": {}})",
        R"({"code": 0, "data": {"hasUpdate": "yes"}})", R"({"code": 99999999999})"}) {
    EXPECT_FALSE(ParseOutputStruct(bad)) << bad;
  }
  // An answer nested deeper than any document the shell reads is refused as a whole.
  const std::string deep = std::string(75000, '[') + std::string(75000, ']');
  EXPECT_FALSE(ParseOutputStruct(R"({"code": 1001, "extra": )" + deep + "}"));
  const auto error = ParseOutputStruct(R"({"code": 1001, "data": {"hasUpdate": "yes"}})");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, 1001);
  EXPECT_FALSE(error->data.hasUpdate);
}

}  // namespace
