/*
 * Loads two stored choices into flags when the panel wakes and writes them back on each flip; the
 * labels are drawn from the flags, not from the preferences.
 */
#include "boot/net_switch.h"

#include "platform/core/engine.h"
#include "platform/core/prefs.h"
#include "script/util.h"

void NetSwitch::Awake() {
  sceneObject().SetActive(Util::GetDevMode(engine()));
  engine::Prefs& prefs = engine().prefs();
  const std::string net = prefs.GetString(kNetKey, "external");
  // A stored text that is neither word leaves the flag as it was, so an unknown value keeps the
  // member's initial true.
  if (net == "external") {
    is_external = true;
  } else if (net == "internal") {
    is_external = false;
  }
  ShowNet();
  const std::string log = prefs.GetString(kLogKey, "false");
  if (log == "true") {
    is_log_on = true;
  } else if (log == "false") {
    is_log_on = false;
  }
  ShowLog();
}

void NetSwitch::SwitchNet() {
  is_external = !is_external;
  engine().prefs().SetString(kNetKey, is_external ? "external" : "internal");
  ShowNet();
}

void NetSwitch::SwitchLog() {
  is_log_on = !is_log_on;
  engine().prefs().SetString(kLogKey, is_log_on ? "true" : "false");
  ShowLog();
}

void NetSwitch::ShowNet() {
  if (engine::Text* text = txt_net()) text->text = is_external ? "当前网络:外网" : "当前网络:内网";
}

void NetSwitch::ShowLog() {
  if (engine::Text* text = txt_log()) text->text = is_log_on ? "当前日志:开启" : "当前日志:关闭";
}
