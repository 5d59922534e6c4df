// The shell's log report: with mail.to set, the end of a run saves the console's log and mails
// it to a real SMTP server on 127.0.0.1 (STARTTLS, AUTH, the test CA); the password shows
// nowhere, and a report that fails leaves the exit code alone.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "apps/shell/content_dir.h"
#include "apps/shell/options.h"
#include "apps/shell/shell.h"
#include "diagnostics/smtp_test_server.h"
#include "support/test_engine.h"

namespace shell {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

constexpr const char* kPassword = "report-Pa55";

class LogReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SmtpTestServer::Available())
      GTEST_SKIP() << "/usr/bin/python3 with aiosmtpd, or openssl, is missing";
    testing::WriteContent(content, "");
  }
  int Run(const std::vector<std::string>& overrides, std::string& out, std::string& err) {
    Options options;
    options.contentDir = content;
    options.dataRoot = tmp.path() / "data";
    options.fast = true;
    options.headless = true;
    options.frames = 30;
    options.overrides = overrides;
    std::ostringstream o, e;
    const int code = shell::Run(options, o, e);
    out = o.str();
    err = e.str();
    return code;
  }

  engine::testing::TempDir tmp;
  fs::path content = tmp.path() / "content";
};

TEST_F(LogReportTest, TheSavedLogIsMailedAtTheEndOfARun) {
  SmtpTestServer server("starttls", "qa@pusher.test", kPassword);
  std::string out, err;
  const int code = Run({"mail.to=lead@pusher.test", "mail.host=127.0.0.1",
                        "mail.port=" + std::to_string(server.port()), "mail.user=qa@pusher.test",
                        std::string("mail.password=") + kPassword,
                        "mail.caFile=" + server.caFile().string(), "mail.subject=run 日志"},
                       out, err);
  EXPECT_EQ(code, kExitOk) << err;
  EXPECT_THAT(out, HasSubstr("mail: the saved log "));
  EXPECT_THAT(out, HasSubstr(" was sent to lead@pusher.test"));
  EXPECT_EQ(server.Read("1.subject"), "run 日志");
  // The attachment is the saved console log, byte for byte, with the run's own lines in it.
  const fs::path saved = tmp.path() / "data" / "persistent" / "Log";
  ASSERT_TRUE(fs::exists(saved));
  std::string attachment;
  for (const auto& entry : fs::directory_iterator(saved)) {
    attachment = server.Read("1." + entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(attachment, text.str());
  }
  EXPECT_THAT(attachment, HasSubstr("pusher-shell 1.0.0 starting"));
  EXPECT_THAT(out + err, Not(HasSubstr(kPassword)));
  EXPECT_THAT(server.Read("1.eml"), Not(HasSubstr(kPassword)));
}

TEST_F(LogReportTest, AReportThatCannotBeSentLeavesTheExitCodeAlone) {
  std::string out, err;
  const int code = Run({"mail.to=lead@pusher.test", "mail.host=127.0.0.1", "mail.port=1",
                        "mail.user=qa@pusher.test", std::string("mail.password=") + kPassword},
                       out, err);
  EXPECT_EQ(code, kExitOk);
  EXPECT_THAT(err, HasSubstr("pusher-shell: mail: the log was not sent: "));
  EXPECT_THAT(out + err, Not(HasSubstr(kPassword)));
}

}  // namespace
}  // namespace shell
