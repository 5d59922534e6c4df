// Social login, token refresh and the profile picture through SocialUtil on the desktop social
// stand-in, whose picture comes from the local game server; the help desk's browser opening.

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/render/texture.h"
#include "platform/sdk/desktop_side_services.h"
#include "platform/sdk/desktop_social.h"
#include "services/sdk_util.h"
#include "services/social_util.h"
#include "services_fixture.h"

namespace {

using services_testing::LocalGameServer;
using services_testing::ServicesFixture;
using Strings = std::vector<std::string>;

void WritePng(const std::filesystem::path& file, int width, int height) {
  std::filesystem::create_directories(file.parent_path());
  // Four bytes for each pixel, all 200; a 64 by 32 picture takes 8192 bytes, with rows of width *
  // 4.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height * 4), 200);
  ASSERT_NE(stbi_write_png(file.string().c_str(), width, height, 4, pixels.data(), width * 4), 0);
}

struct Social {
  // The social argument is pasted in as JSON text, so it must be a complete value:
  // {"answerSeconds": 0} becomes {"services": {"social": {"answerSeconds": 0}}}.
  Social(LocalGameServer& server, const std::string& social,
         const std::filesystem::path& dataRoot = {})
      : f(R"({"services": {"social": )" + social + "}}", engine::Platform::Android, dataRoot) {
    engine::DesktopSocial::Install(f.engine(), f.settings(), server.BaseUrl());
    // Valid only after Install, which puts the DesktopSocial in place as the SocialSdk service.
    sdk = static_cast<engine::DesktopSocial*>(f.engine().FindService<engine::SocialSdk>());
    // The callbacks note just the user id, or "nil" when no token came, through the fixture's
    // record function. Their entries share one ordered list with the SDK calls, so tests pick them
    // out by the "Social." prefix.
    f.Lua(R"(
      function onLogin(token, platform)
        record("Social", "Login", token and token.UserId or "nil", platform)
      end
      function onRefresh(token, platform)
        record("Social", "Refresh", token and token.UserId or "nil", platform)
      end
      function onPhoto(sprite)
        record("Social", "Photo", sprite and "sprite" or "nil")
      end
    )");
  }
  ServicesFixture f;
  engine::DesktopSocial* sdk = nullptr;
};

constexpr const char* kProfile = R"({"userId": "4242", "token": "secret-token-text"})";

TEST(SocialTest, LoginOutcomesReachTheScriptAndTheTokenStaysOutOfTheLog) {
  LocalGameServer server;
  // The login list is used up one entry for each call, so the three rounds of the loop meet
  // success, cancel and error in that order.
  Social s(server, std::string(R"({"answerSeconds": 0.1, "login": ["success", "cancel", "error"],
                                   "profile": )") +
                       kProfile + "}");
  for (int i = 0; i < 3; ++i) {
    s.f.Lua("SocialUtil.Instance:Login(onLogin)");
    // Three frames of 0.1 seconds pass the 0.1 second answer delay, so each answer arrives before
    // the next login starts.
    s.f.Run(0.3);
  }
  // Both failures pass a nil token; the second argument tells them apart, 0 for a cancel and 1 for
  // an error.
  EXPECT_EQ(s.f.Calls("Social."),
            (Strings{"Social.Login(4242,1)", "Social.Login(nil,0)", "Social.Login(nil,1)"}));
  // Read after the cancel and the error, so this also shows that a failed login leaves the earlier
  // token in place.
  EXPECT_EQ(SocialUtil::Instance(s.f.engine()).accessToken, "secret-token-text");
  s.f.Lua("assert(SocialUtil.Instance.accessToken == 'secret-token-text')");
  EXPECT_EQ(s.f.LogText().find("secret-token-text"), std::string::npos);
  EXPECT_EQ(s.f.LogText().find("4242"), std::string::npos);
  // Three callback lines prove that the logins were logged, so the two searches above did not pass
  // on an empty log.
  EXPECT_EQ(s.f.LogCount("登陆回调"), 3);
}

TEST(SocialTest, RefreshAnswersWithANewTokenOrNilOnceLoggedOut) {
  LocalGameServer server;
  // With a delay of 0 an answer needs no game time, yet the test still runs frames after each call
  // to let it arrive.
  Social s(server, std::string(R"({"answerSeconds": 0, "refresh": ["success", "loggedOut"],
                                   "profile": )") +
                       kProfile + "}");
  s.f.Lua("SocialUtil.Instance:Login(onLogin)");
  s.f.Run(0.2);
  s.f.Lua("SocialUtil.Instance:RefreshAccessToken(onRefresh)");
  s.f.Run(0.2);
  s.f.Lua("SocialUtil.Instance:RefreshAccessToken(onRefresh)");
  s.f.Run(0.2);
  EXPECT_EQ(s.f.Calls("Social."),
            (Strings{"Social.Login(4242,1)", "Social.Refresh(4242,1)", "Social.Refresh(nil,0)"}));
  // The login itself succeeded, so this one message comes from the refresh that found the user
  // logged out.
  EXPECT_EQ(s.f.LogCount("Login Cancelled"), 1);
}

TEST(SocialTest, PictureIsDownloadedOnceThenServedFromMemoryAndAfterARestartFromTheFile) {
  LocalGameServer server;
  WritePng(server.root() / "social" / "UserPhoto.png", 64, 32);
  // Declared outside both blocks so that the second engine finds the picture file the first one
  // saved.
  engine::testing::TempDir root;
  std::string photoPath;
  {
    Social s(server, R"({"answerSeconds": 0})", root.path());
    s.f.Lua("SocialUtil.Instance:RequestUserPhoto(onPhoto)");
    // The download goes over a real local connection, so the number of frames it takes is not
    // fixed and the test waits for the answer.
    ASSERT_TRUE(s.f.RunUntil([&] { return !s.f.Calls("Social.").empty(); })) << s.f.LogText();
    photoPath = SocialUtil::Instance(s.f.engine()).PhotoPath();
    EXPECT_TRUE(std::filesystem::exists(photoPath));
    ASSERT_NE(SocialUtil::Instance(s.f.engine()).m_UserPhoto(), nullptr);
    EXPECT_EQ(SocialUtil::Instance(s.f.engine()).m_UserPhoto()->width, 64);
    EXPECT_EQ(photoPath, s.f.engine().application().persistentDataPath() + "/UserPhoto.png");
    // Logging out and in again keeps the picture of the first account.
    s.f.Lua("SocialUtil.Instance:LogOut()");
    s.f.Lua("SocialUtil.Instance:RequestUserPhoto(onPhoto)");
    // No frame runs after the second request, so a picture held in memory must be answered within
    // the call itself.
    EXPECT_EQ(s.f.Calls("Social."), (Strings{"Social.Photo(sprite)", "Social.Photo(sprite)"}));
    // The count stays at 1 over two requests, which shows that the second never reached the SDK.
    EXPECT_EQ(s.sdk->pictureRequests(), 1);
    EXPECT_EQ(s.f.LogCount("从内存读取头像"), 1);
  }
  {
    server.Stop();  // no network needed: the file answers
    // A new engine has no picture in memory, and the stopped server still gives its old address,
    // so only the saved file can answer. It does so without a frame being run.
    Social s(server, R"({"answerSeconds": 0})", root.path());
    s.f.Lua("SocialUtil.Instance:RequestUserPhoto(onPhoto)");
    EXPECT_EQ(s.f.Calls("Social."), (Strings{"Social.Photo(sprite)"}));
    EXPECT_EQ(s.sdk->pictureRequests(), 0);
    EXPECT_EQ(s.f.LogCount("从文件读取头像"), 1);
  }
}

TEST(SocialTest, PictureFailuresAnswerNilAndARequestWithoutAFunctionIsRefused) {
  LocalGameServer server;
  // Nothing under social/ yet: the download is a 404.
  Social s(server, R"({"answerSeconds": 0})");
  s.f.Lua("SocialUtil.Instance:RequestUserPhoto(nil)");
  EXPECT_TRUE(s.f.LogHas("未注册回调 请求取消", engine::LogLevel::Error));
  // The refusal comes before the SDK is asked, so nothing is downloaded that nobody would receive.
  EXPECT_EQ(s.sdk->pictureRequests(), 0);
  s.f.Lua("SocialUtil.Instance:RequestUserPhoto(onPhoto)");
  ASSERT_TRUE(s.f.RunUntil([&] { return !s.f.Calls("Social.").empty(); }));
  EXPECT_EQ(s.f.Calls("Social."), (Strings{"Social.Photo(nil)"}));
  EXPECT_TRUE(s.f.LogHas("头像数据错误 the picture could not be downloaded: status 404",
                         engine::LogLevel::Error));
  // A failed download must leave no file behind, or the next start would take it for the saved
  // picture.
  EXPECT_FALSE(std::filesystem::exists(SocialUtil::Instance(s.f.engine()).PhotoPath()));
  // A file that is not a PNG picture is refused too and not kept.
  std::filesystem::create_directories(server.root() / "social");
  { std::ofstream(server.root() / "social" / "UserPhoto.png") << "<html>not a picture</html>"; }
  // Without clearing, the nil answer from the first failure would satisfy the wait below before
  // the second download had finished.
  s.f.ClearCalls();
  s.f.Lua("SocialUtil.Instance:RequestUserPhoto(onPhoto)");
  ASSERT_TRUE(s.f.RunUntil([&] { return !s.f.Calls("Social.").empty(); }));
  EXPECT_EQ(s.f.Calls("Social."), (Strings{"Social.Photo(nil)"}));
  EXPECT_FALSE(std::filesystem::exists(SocialUtil::Instance(s.f.engine()).PhotoPath()));
}

TEST(SocialTest, SdkScreensOverTheGameStopAndRestartGameTime) {
  LocalGameServer server;
  Social s(server, R"({"answerSeconds": 0})");
  // Init is what activates the SDK and ties its screens to game time, so it has to come before
  // CoverGame.
  SocialUtil::Instance(s.f.engine()).Init();
  s.f.Run(0.2);
  EXPECT_EQ(s.sdk->activations(), 1);
  s.sdk->CoverGame(true);
  // Checked without running a frame: the time scale has to change during the CoverGame call.
  EXPECT_EQ(s.f.engine().time().timeScale(), 0.0);
  s.sdk->CoverGame(false);
  EXPECT_EQ(s.f.engine().time().timeScale(), 1.0);
}

TEST(HelpDeskTest, OpensTheConfiguredUrlAsOneArgumentOfXdgOpenAndRefusesOtherUrls) {
  // The accepted URL contains & and ;, which a shell would treat as its own syntax. It must still
  // arrive whole, as a single entry of the argument list.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://help.example.com/faq?lang=en&x=1;2 $(id)", false},  // a space: refused
      {"https://help.example.com/faq?lang=en&x=1;2", true},
      {"file:///etc/passwd", false},
      {"--help", false},
      {"", false},
  };
  for (const auto& [url, opens] : cases) {
    // Adds the URL to failure messages, since all the cases share the same checks.
    SCOPED_TRACE(url);
    // Building the settings as a JSON object and dumping it leaves any escaping in the URL to the
    // library, where pasted text could break the document.
    nlohmann::json settings = {{"services", {{"helpDesk", {{"faqUrl", url}}}}}};
    ServicesFixture f(settings.dump());
    std::vector<std::vector<std::string>> launched;
    // The launcher passed in records the command and reports success, so no browser opens during
    // the test.
    engine::DesktopHelpDesk::Install(f.engine(), f.settings(),
                                     [&](const std::vector<std::string>& argv) {
                                       launched.push_back(argv);
                                       return true;
                                     });
    SdkUtil::InitHelpDesk(f.engine());
    SdkUtil::ShowFAQs(f.engine());
    if (opens) {
      ASSERT_EQ(launched.size(), 1u);
      EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", url}));
    } else {
      // A refused URL must never reach the launcher, and the error in the log tells the refusal
      // from a call that did nothing.
      EXPECT_TRUE(launched.empty());
      EXPECT_TRUE(f.LogHas("no http:// or https:// URL", engine::LogLevel::Error));
    }
  }
}

}  // namespace
