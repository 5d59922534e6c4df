// The resource update at start, end to end with the real programs: pusher-pack packs the demo
// content at resource versions 1 (content/lua) and 2 (content/update/lua) and builds the update
// package, the development server (in this process, on 127.0.0.1) offers it with the config
// fragment pusher-pack printed, and pusher-shell starts on the packed version 1 with a fresh data
// root, as a desktop player with debug mode off ("debugMode": false), so the extraction check,
// the data directory and the deciphering run as on a device. The runs use --fast: the frames
// keep to real time while the version check, the download and the unpack are in flight and race
// through the rest, so the scripts start at the same game time on any machine.
// The same road runs against Debian's nginx too: its fixed reply to the version check is the
// answer the development server computes, and it serves the package as a static file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/devserver/config.h"
#include "apps/devserver/md5.h"
#include "apps/devserver/server.h"
#include "apps/devserver/version_check.h"
#include "apps/shell/content_dir.h"
#include "support/nginx_server.h"
#include "support/test_engine.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs `program` with `args`, its stdout and stderr kept in files of `scratch`.
Outcome RunProgram(const fs::path& program, const std::vector<std::string>& args,
                   const fs::path& scratch) {
  const fs::path out = scratch / "stdout.txt";
  const fs::path err = scratch / "stderr.txt";
  std::string command = Quote(program.string());
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " >" + Quote(out.string()) + " 2>" + Quote(err.string());
  Outcome outcome;
  const int raw = std::system(command.c_str());
  outcome.code = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  outcome.out = testing::ReadFile(out);
  outcome.err = testing::ReadFile(err);
  return outcome;
}

// pusher-pack is built beside pusher-shell: <build>/apps/pack/pusher-pack.
fs::path PackBinary() {
  return fs::path(PUSHER_SHELL_BINARY).parent_path().parent_path() / "pack" / "pusher-pack";
}

bool HasFileNamed(const fs::path& root, const fs::path& tail) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    const fs::path& path = it->path();
    if (path.filename() == tail.filename() && path.parent_path().filename() == tail.parent_path())
      return true;
  }
  return false;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// The "[error]" lines of a run's log, but for the table's data path, which the table's helper
// component writes at error level when it starts.
std::vector<std::string> ErrorLines(const std::string& log, const fs::path& dataRoot) {
  const std::string dataPathLine =
      "[error] [table] " + (dataRoot / "myplugins" / "tessel").string() + "/";
  std::vector<std::string> errors;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("[error]") != std::string::npos && line != dataPathLine) errors.push_back(line);
  }
  return errors;
}

// Who answers the shell: the development server, or Debian's nginx with the version answer
// the development server would give as a fixed reply and the package as a static file.
enum class ServerKind { DevServer, Nginx };

class UpdateRoad : public ::testing::TestWithParam<ServerKind> {
 protected:
  void SetUp() override {
    if (GetParam() == ServerKind::Nginx && engine::testing::NginxServer::Binary().empty()) {
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true") {
        FAIL() << "nginx is not installed, but CI installs it from packages.txt";
      }
      GTEST_SKIP() << "nginx is not installed (Debian package nginx-light, listed in "
                      "packages.txt): the update road against it is skipped";
    }
    const fs::path content = PUSHER_CONTENT_DIR;
    const std::string settings = (content / "settings.json").string();
    const fs::path pack = PackBinary();
    ASSERT_TRUE(fs::exists(pack)) << pack;

    const Outcome v1 =
        RunProgram(pack,
                   {"content", (content / "StreamingAssets").string(), P("v1"), "--scripts",
                    (content / "lua").string(), "--bundles", (content / "bundles").string(),
                    "--version", "1", "--settings", settings},
                   work.path());
    ASSERT_EQ(v1.code, 0) << v1.out << v1.err;
    const Outcome v2 =
        RunProgram(pack,
                   {"content", (content / "StreamingAssets").string(), P("v2"), "--scripts",
                    (content / "update" / "lua").string(), "--bundles",
                    (content / "bundles").string(), "--version", "2", "--settings", settings},
                   work.path());
    ASSERT_EQ(v2.code, 0) << v2.out << v2.err;

    const Outcome update =
        RunProgram(pack,
                   {"update", P("v1"), P("v2"), P("server/packages/res_2.zip"), "--settings",
                    settings, "--package-path", "packages/res_2.zip"},
                   work.path());
    ASSERT_EQ(update.code, 0) << update.out << update.err;
    EXPECT_THAT(update.out, HasSubstr("version: 2\n"));
    // The server is configured with exactly what pusher-pack printed as its config.
    const std::string marker = "devserver config fragment";
    const std::size_t at = update.out.find(marker);
    ASSERT_NE(at, std::string::npos) << update.out;
    const std::string fragment = update.out.substr(update.out.find('\n', at) + 1);
    config = devserver::ParseConfig(fragment);
    ASSERT_EQ(config.versions.resources.size(), 1u);
    EXPECT_EQ(config.versions.resources[0].version, 2);
    config.root = P("server");

    // The shell's content: the built-in settings and scenes, the packed version 1 as its
    // packaged content.
    fs::create_directories(P("content"));
    fs::copy_file(settings, P("content/settings.json"));
    fs::copy(content / "scenes", P("content/scenes"), fs::copy_options::recursive);
    fs::copy(P("v1"), P("content/StreamingAssets"), fs::copy_options::recursive);
  }

  std::string P(const std::string& relative) const { return (work.path() / relative).string(); }

  // Starts (or keeps) the server for a shell that holds resource version `smallVersion`;
  // answers its base URL.
  std::string ServeVersion(int smallVersion) {
    if (GetParam() == ServerKind::DevServer) {
      if (!server) {
        server = std::make_unique<devserver::DevServer>(config, serverLog);
        server->Start(0);
      }
      return server->BaseUrl();
    }
    if (nginx) nginxLog += Joined(nginx->AccessLog());
    engine::testing::NginxServer::Options options;
    options.root = P("server");
    options.serverConfig = [this, smallVersion](const std::string& base) {
      devserver::VersionRequest request;
      request.appId = config.versions.appId;
      request.bigVersion = config.versions.newestBigVersion;
      request.smallVersion = std::to_string(smallVersion);
      const nlohmann::json answer = devserver::CheckVersion(
          config.versions, request, base,
          [this](const std::string& pkg) { return devserver::FileMd5(P("server/" + pkg)); });
      return "location = /Version/checkAppVersion {\n"
             "  default_type application/json;\n"
             "  return 200 " +
             engine::testing::NginxServer::Quote(answer.dump()) + ";\n}\n";
    };
    nginx.reset();
    nginx = std::make_unique<engine::testing::NginxServer>(std::move(options));
    return nginx->BaseUrl();
  }

  // Every request the server logged ("METHOD PATH STATUS ..." lines), once the runs are over.
  std::string Requests() {
    if (server) {
      server->Stop();  // the request log is complete and no longer written
      return serverLog.str();
    }
    return nginxLog + (nginx ? Joined(nginx->AccessLog()) : std::string());
  }

  static std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }

  Outcome Shell(const std::string& baseUrl) {
    return RunProgram(
        PUSHER_SHELL_BINARY,
        {"--content", P("content"), "--platform", "desktop-player", "--set", "debugMode=false",
         "--data-root", data.path().string(), "--headless", "--fast", "--seconds", "15",
         "--verbose", "--set", "server.releaseUrl=" + baseUrl,
         // The services demo of the scripts buys a product; a static file server has no store
         // to sign its receipt, and the purchase is not what this test is about.
         "--set", "services.store.purchase=[\"cancel\"]"},
        work.path());
  }

  engine::testing::TempDir work;
  engine::testing::TempDir data;
  devserver::Config config;
  std::ostringstream serverLog;
  std::unique_ptr<devserver::DevServer> server;
  std::unique_ptr<engine::testing::NginxServer> nginx;
  std::string nginxLog;
};

TEST_P(UpdateRoad, DownloadsAndUnpacksVersionTwoOnceAndRunsItsMainScript) {
  const std::string v2Line = "[info] [script] Main.lua: resource version 2 running on";
  const std::string newsLine =
      "[info] [script] Main.lua: news: the pusher table has a second coin lane";

  const Outcome first = Shell(ServeVersion(1));
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_THAT(first.err, HasSubstr("本地小版本：1"));
  EXPECT_THAT(first.err, HasSubstr(R"("hasUpdate":true)"));
  EXPECT_THAT(first.err, HasSubstr("[info] [boot] 下载成功，路径："));
  EXPECT_THAT(first.err, HasSubstr("[info] [boot] 开始解压："));
  ASSERT_THAT(first.err, HasSubstr("[info] [boot] 解压完成"));
  ASSERT_THAT(first.err, HasSubstr(v2Line));
  EXPECT_THAT(first.err, HasSubstr(newsLine));
  EXPECT_LT(first.err.find("[info] [boot] 解压完成"), first.err.find(v2Line));
  EXPECT_THAT(ErrorLines(first.err, data.path()), IsEmpty());
  // The package's files are in the data directory, not in the packaged content.
  EXPECT_TRUE(HasFileNamed(data.path(), "lua/News.lua"));
  EXPECT_FALSE(HasFileNamed(P("content"), "lua/News.lua"));

  const Outcome second = Shell(ServeVersion(2));
  EXPECT_EQ(second.code, 0) << second.err;
  EXPECT_THAT(second.err, HasSubstr("本地小版本：2"));
  EXPECT_THAT(second.err, HasSubstr(R"("hasUpdate":false)"));
  EXPECT_THAT(second.err, Not(HasSubstr("下载成功")));
  EXPECT_THAT(second.err, Not(HasSubstr("开始解压")));
  EXPECT_THAT(second.err, HasSubstr(v2Line));
  EXPECT_THAT(second.err, HasSubstr(newsLine));

  const std::string requests = Requests();
  EXPECT_EQ(Count(requests, "POST /Version/checkAppVersion 200"), 2u) << requests;
  EXPECT_EQ(Count(requests, "GET /packages/res_2.zip 200"), 1u) << requests;
}

INSTANTIATE_TEST_SUITE_P(Servers, UpdateRoad,
                         ::testing::Values(ServerKind::DevServer, ServerKind::Nginx),
                         [](const ::testing::TestParamInfo<ServerKind>& info) {
                           return info.param == ServerKind::DevServer ? "DevServer" : "Nginx";
                         });

}  // namespace
}  // namespace shell
