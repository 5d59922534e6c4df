// The game manager starts and stops the vendor services as the startup asks: social login and,
// on phones, the cloud services when it awakes; the help desk and attribution when it starts on
// a phone; the messaging handlers go when the application quits.

#include <gtest/gtest.h>

#include <memory>

#include "boot/game_manager.h"
#include "boot/game_startup_workflow.h"
#include "platform/sdk/desktop_cloud_services.h"
#include "platform/sdk/desktop_side_services.h"
#include "platform/sdk/desktop_social.h"
#include "services/attribution_helper.h"
#include "services/cloud_services_helper.h"
#include "services/social_util.h"
#include "services_fixture.h"

namespace {

using services_testing::LocalGameServer;
using services_testing::ServicesFixture;

struct Started {
  bool socialInitialised;
  bool cloudStarted;
  bool helpDeskInstalled;
  bool attributionStarted;
};

Started StartGameManager(LocalGameServer& server, engine::Platform platform, bool quit) {
  ServicesFixture f("{}", platform);
  engine::Engine& e = f.engine();
  engine::DesktopSocial::Install(e, f.settings(), server.BaseUrl());
  engine::DesktopCloudServices::Install(e, f.settings(), server.BaseUrl());
  engine::DesktopAttribution::Install(e, f.settings());
  auto desk = std::make_shared<engine::DesktopHelpDesk>(e, f.settings(), nullptr);
  e.SetService<engine::HelpDesk>(desk);
  GameManager& gm = e.CreateObject("GameManager").AddComponent<GameManager>();
  gm.workflow.reset();  // the startup's own tasks are not part of this test
  e.log().SetEnabled(true);
  f.RunUntil([&] { return CloudServicesHelper::IsCloudServicesInited(e); }, 0.1, 30);
  const Started started{SocialUtil::Instance(e).initialized(),
                        CloudServicesHelper::state(e).started, desk->installed(),
                        AttributionHelper::state(e).initialized};
  if (quit) {
    EXPECT_TRUE(CloudServicesHelper::state(e).add_listener_for_messaging);
    e.application().Quit();
    e.Step(0.1);
    EXPECT_FALSE(CloudServicesHelper::state(e).add_listener_for_messaging);
  }
  return started;
}

TEST(GameManagerServicesTest, PhonesStartEveryServiceAndQuitRemovesTheMessagingHandlers) {
  LocalGameServer server;
  const Started s = StartGameManager(server, engine::Platform::Android, true);
  EXPECT_TRUE(s.socialInitialised);
  EXPECT_TRUE(s.cloudStarted);
  EXPECT_TRUE(s.helpDeskInstalled);
  EXPECT_TRUE(s.attributionStarted);
}

TEST(GameManagerServicesTest, DesktopsStartOnlyTheSocialSdk) {
  LocalGameServer server;
  const Started s = StartGameManager(server, engine::Platform::DesktopPlayer, false);
  EXPECT_TRUE(s.socialInitialised);
  EXPECT_FALSE(s.cloudStarted);
  EXPECT_FALSE(s.helpDeskInstalled);
  EXPECT_FALSE(s.attributionStarted);
}

}  // namespace
