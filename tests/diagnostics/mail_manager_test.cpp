// The mailer against a real SMTP server on 127.0.0.1 (aiosmtpd behind a test CA): STARTTLS and
// implicit TLS with AUTH, a wrong password, a server that is down. The completion comes back on
// the main thread, once, in a frame the test steps.

#include "diagnostics/mail_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/pending_work.h"
#include "platform/core/settings.h"
#include "smtp_test_server.h"
#include "support/step_until.h"
#include "support/test_engine.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kUser = "tester@pusher.test";
constexpr const char* kPassword = "s3cret-Pa55";

// Holds what one completion delivered, plus the thread it ran on, so that a test can compare that
// thread with its own.
struct Done {
  bool success = false;
  std::string message;
  std::thread::id thread;
};

class MailManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SmtpTestServer::Available())
      GTEST_SKIP() << "/usr/bin/python3 with aiosmtpd, or openssl, is missing";
    engine->SetService(std::make_shared<engine::Settings>(
        engine::Settings::FromJson(nlohmann::json::object(), "test settings")));
    // Both strings of a log line are joined into one entry, so a search for the password covers
    // the whole line.
    engine->log().AddRecorder([this](const std::string& m, const std::string& s, engine::LogLevel) {
      lines.push_back(m + s);
    });
  }
  void Set(const std::string& assignment) {
    engine->FindService<engine::Settings>()->Override(assignment);
  }
  // Sends one mail and steps the engine until the completion has stored its result. The callback
  // writes to locals of this function, so all waiting has to happen before it returns. An empty
  // result means that no completion came, which is why callers assert has_value() before reading
  // it.
  std::optional<Done> SendAndWait(int port, std::string password,
                                  std::vector<std::string> attachments = {}) {
    std::optional<Done> done;
    int calls = 0;
    MailManager::SendEmailWithAttachments(
        *engine, "127.0.0.1", port, subject, "报告正文\nline two", "qa@pusher.test", kUser,
        std::move(password), std::move(attachments), [&](bool ok, std::string message) {
          ++calls;
          done = Done{ok, std::move(message), std::this_thread::get_id()};
        });
    // Checked before the first step: the mail counts as pending work as soon as the call returns,
    // and the count has to be back at 0 once the completion has run.
    EXPECT_GT(engine->Service<engine::PendingWork>().inFlight(), 0u);
    EXPECT_GE(engine::testing::StepUntil(*engine, 1.0 / 60, [&] { return done.has_value(); }), 0);
    // Three more frames give a second completion the chance to show up; calls would then be 2.
    for (int i = 0; i < 3; ++i) engine->Step(1.0 / 60);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(engine->Service<engine::PendingWork>().inFlight(), 0u);
    return done;
  }

  std::vector<std::string> lines;  // before the engine, whose last lines it may still hear
  engine::testing::TestEngine engine;
  // Mixes Chinese, ASCII and a symbol and is 78 bytes long, so the header has to be encoded and
  // split, and the server must still decode it to the same text.
  std::string subject = "日志 report ✓ " + std::string(60, 'x');
};

struct TlsCase {
  const char* name;
  const char* serverMode;
  const char* tlsSetting;
};

TEST_F(MailManagerTest, SendsOverStartTlsAndImplicitTlsWithTheAttachmentIntact) {
  engine::testing::TempDir files;
  std::string attachment;
  // The pattern gives bytes that text handling would damage: i = 0 gives a zero byte, i = 2 gives
  // 262 & 255 = 6, and i = 7 gives 918 & 255 = 150.
  for (int i = 0; i < 70000; ++i) attachment.push_back(static_cast<char>((i * 131 + i / 7) & 0xff));
  files.Write("PushFrameLog_1.txt", attachment);
  const std::string path = (files.path() / "PushFrameLog_1.txt").string();

  for (const TlsCase& c :
       {TlsCase{"STARTTLS", "starttls", "auto"}, TlsCase{"implicit TLS", "tls", "implicit"}}) {
    SCOPED_TRACE(c.name);
    SmtpTestServer server(c.serverMode, kUser, kPassword);
    Set(std::string("mail.tls=") + c.tlsSetting);
    Set("mail.caFile=" + server.caFile().string());
    // The list also holds an empty path; the mail must still succeed with the one real attachment.
    const std::optional<Done> done = SendAndWait(server.port(), kPassword, {path, ""});
    ASSERT_TRUE(done.has_value());
    EXPECT_TRUE(done->success) << done->message;
    EXPECT_EQ(done->message, "Success");
    EXPECT_EQ(done->thread, std::this_thread::get_id());
    ASSERT_FALSE(server.Read("1.eml").empty());
    EXPECT_EQ(server.Read("1.subject"), subject);
    EXPECT_EQ(server.Read("1.body"), "报告正文\nline two");
    EXPECT_EQ(server.Read("1.PushFrameLog_1.txt"), attachment);  // byte for byte
    EXPECT_THAT(server.Read("1.eml"),
                HasSubstr("From: \"tester@pusher.test\" <tester@pusher.test>"));
    // The password is used for AUTH only and must not turn up in the stored message.
    EXPECT_THAT(server.Read("1.eml"), Not(HasSubstr(kPassword)));
  }
  for (const std::string& line : lines) EXPECT_THAT(line, Not(HasSubstr(kPassword)));
}

TEST_F(MailManagerTest, FailuresComeBackOnceWithTheirCauseAndNeverThePassword) {
  {
    // The inner block keeps this server alive for two attempts and stops it before the cases that
    // need nobody listening.
    SmtpTestServer server("starttls", kUser, kPassword);
    Set("mail.caFile=" + server.caFile().string());
    const std::optional<Done> wrong = SendAndWait(server.port(), "not-the-password");
    ASSERT_TRUE(wrong.has_value());
    EXPECT_FALSE(wrong->success);
    EXPECT_FALSE(wrong->message.empty());
    EXPECT_THAT(wrong->message, Not(HasSubstr("not-the-password")));
    // Read answers "" for a missing file, so this says that the server stored no message.
    EXPECT_TRUE(server.Read("1.eml").empty());

    // Without the test CA the server's certificate is not trusted.
    Set("mail.caFile=" + std::string("/nonexistent/ca.pem"));
    // The password is right this time, so only the certificate check can make this attempt fail.
    const std::optional<Done> untrusted = SendAndWait(server.port(), kPassword);
    ASSERT_TRUE(untrusted.has_value());
    EXPECT_FALSE(untrusted->success);
    EXPECT_TRUE(server.Read("1.eml").empty());
  }
  int downPort = 0;
  {
    asio::io_context io;
    // Port 0 lets the system choose a free port. The acceptor closes at the end of the block,
    // which leaves a port number that nobody listens on.
    asio::ip::tcp::acceptor a(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    downPort = a.local_endpoint().port();
  }
  const std::optional<Done> down = SendAndWait(downPort, kPassword);
  ASSERT_TRUE(down.has_value());
  EXPECT_FALSE(down->success);
  EXPECT_THAT(down->message, HasSubstr("connect"));

  engine::testing::TempDir files;
  // The port is still down here, so a message with gone.txt in it shows that the missing
  // attachment is reported and not the failed connection.
  const std::optional<Done> missing =
      SendAndWait(downPort, kPassword, {(files.path() / "gone.txt").string()});
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->success);
  EXPECT_THAT(missing->message, HasSubstr("gone.txt"));

  for (const std::string& line : lines) {
    EXPECT_THAT(line, Not(HasSubstr(kPassword)));
    EXPECT_THAT(line, Not(HasSubstr("not-the-password")));
  }
}

TEST(MailMessageTest, HeadersAndUrls) {
  EXPECT_EQ(EncodeHeaderWord("plain report"), "plain report");
  // The two characters are six bytes in UTF-8, which Base64 turns into exactly eight characters
  // without padding.
  EXPECT_EQ(EncodeHeaderWord("日志"), "=?UTF-8?B?5pel5b+X?=");
  // A long subject is split into words that never cut a character.
  const std::string longText(40, 'a');
  // 40 ASCII bytes and six characters of three bytes make 58 bytes. A cut after 45 bytes, for
  // example, would fall inside the second 日, so the split has to look at character borders.
  const std::string encoded = EncodeHeaderWord(longText + "日日日日日日");
  EXPECT_THAT(encoded, HasSubstr("?=\r\n =?UTF-8?B?"));
  EXPECT_EQ(AddressHeader("From", "a@b.c", "a@b.c"), "From: \"a@b.c\" <a@b.c>");

  MailMessage m;
  m.host = "smtp.example";
  MailAccountOptions auto_;
  m.port = 0;
  EXPECT_EQ(MailUrl(m, auto_), "smtp://smtp.example:25");  // the client's default port
  m.port = 465;
  // With the default options the port decides: 465 gives smtps, while 25 and 587 give smtp.
  EXPECT_EQ(MailUrl(m, auto_), "smtps://smtp.example:465");
  m.port = 587;
  EXPECT_EQ(MailUrl(m, auto_), "smtp://smtp.example:587");
  MailAccountOptions implicit;
  implicit.tls = MailTls::Implicit;
  // An explicit Implicit setting wins over the port, so even 587 gives smtps.
  EXPECT_EQ(MailUrl(m, implicit), "smtps://smtp.example:587");
  m.host = "::1";
  // An IPv6 address gets brackets, because its own colons could not be told from the one before
  // the port.
  EXPECT_EQ(MailUrl(m, auto_), "smtp://[::1]:587");
}

}  // namespace
