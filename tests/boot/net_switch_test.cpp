// The developer panel's server and log switches, kept in the preferences.

#include "boot/net_switch.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/app_const.h"
#include "platform/core/prefs.h"
#include "platform/ui/text.h"
#include "support/test_engine.h"

namespace {

using engine::testing::TestEngine;

// Pointers into the engine's scene, not owned: a Panel is of use only while its engine lives.
struct Panel {
  NetSwitch* panel;
  engine::Text* net;
  engine::Text* log;
};

Panel MakePanel(engine::Engine& engine) {
  engine::SceneObject& root = engine.CreateObject("NetSwitch");
  // The object stays inactive until both labels are set, because adding a component to an active
  // object would awake it before it had anywhere to write.
  root.SetActive(false);
  auto& net = engine.CreateObject("net", &root.transform()).AddComponent<engine::Text>();
  auto& log = engine.CreateObject("log", &root.transform()).AddComponent<engine::Text>();
  auto& panel = root.AddComponent<NetSwitch>();
  panel.SetTxtNet(&net);
  panel.SetTxtLog(&log);
  root.SetActive(true);
  return {&panel, &net, &log};
}

// An empty optional leaves the preference unset, which is not the same as storing an empty text.
struct PrefsCase {
  std::optional<std::string> gameNet;
  std::optional<std::string> logSwitch;
  const char* netLabel;
  const char* logLabel;
};

// Each row has its own engine, so a stored preference cannot reach the next row. The last row
// stores words the panel does not know and expects the same labels as the unset row.
TEST(NetSwitchTest, ReadsItsPreferencesWithTheirDefaults) {
  for (const PrefsCase& c : {
           PrefsCase{std::nullopt, std::nullopt, "当前网络:外网", "当前日志:关闭"},
           PrefsCase{"internal", "true", "当前网络:内网", "当前日志:开启"},
           PrefsCase{"external", "false", "当前网络:外网", "当前日志:关闭"},
           PrefsCase{"production", "maybe", "当前网络:外网", "当前日志:关闭"},
       }) {
    TestEngine engine;
    if (c.gameNet) engine->prefs().SetString("GameNet", *c.gameNet);
    if (c.logSwitch) engine->prefs().SetString("log_switch", *c.logSwitch);
    const Panel p = MakePanel(*engine);
    EXPECT_EQ(p.net->text, c.netLabel) << c.gameNet.value_or("unset");
    EXPECT_EQ(p.log->text, c.logLabel) << c.logSwitch.value_or("unset");
  }
}

TEST(NetSwitchTest, EachSwitchFlipsStoresAndRelabels) {
  TestEngine engine;
  const Panel p = MakePanel(*engine);
  // Nothing is stored yet, so the panel starts from its default, the external network, and the
  // first flip gives "internal".
  p.panel->SwitchNet();
  EXPECT_EQ(engine->prefs().GetString("GameNet"), "internal");
  EXPECT_EQ(p.net->text, "当前网络:内网");
  p.panel->SwitchNet();
  EXPECT_EQ(engine->prefs().GetString("GameNet"), "external");
  p.panel->SwitchLog();
  EXPECT_EQ(engine->prefs().GetString("log_switch"), "true");
  EXPECT_EQ(p.log->text, "当前日志:开启");
  p.panel->SwitchLog();
  EXPECT_EQ(engine->prefs().GetString("log_switch"), "false");
}

TEST(NetSwitchTest, ShowsItselfOnlyInDeveloperMode) {
  // The address is shared by the whole process, so it is put back at the end. The checks are
  // EXPECT and not ASSERT, which would return before that.
  const std::string saved = AppConst::HTTP_SERVER_IP;
  TestEngine engine;
  AppConst::HTTP_SERVER_IP = AppConst::HTTP_SERVER_IP_RELEASE(*engine);
  // MakePanel leaves the object active, so an inactive one here has switched itself off while
  // awaking.
  EXPECT_FALSE(MakePanel(*engine).panel->sceneObject().activeSelf());
  AppConst::HTTP_SERVER_IP = AppConst::HTTP_SERVER_IP_TEST(*engine);
  EXPECT_TRUE(MakePanel(*engine).panel->sceneObject().activeSelf());
  AppConst::HTTP_SERVER_IP = saved;
}

}  // namespace
