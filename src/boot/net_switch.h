#pragma once

#include "boot/widget_ref.h"
#include "platform/core/component.h"
#include "platform/ui/text.h"

// The developer panel that picks the server environment and the log switch for the next runs.
// It shows itself only in developer mode (the game talks to another server than the release
// one). Its choices are the preferences "GameNet" ("external" or "internal") and "log_switch"
// ("true" or "false"); the scripts turn "GameNet" into a server address, the startup's version
// check does not read it.
class NetSwitch : public engine::Component {
 public:
  static constexpr const char* kNetKey = "GameNet";
  static constexpr const char* kLogKey = "log_switch";

  bool is_external = true;
  bool is_log_on = false;

  engine::Text* txt_net() const { return txt_net_.Get(engine()); }
  void SetTxtNet(engine::Text* text) { txt_net_.Set(text); }
  engine::Text* txt_log() const { return txt_log_.Get(engine()); }
  void SetTxtLog(engine::Text* text) { txt_log_.Set(text); }

  void Awake() override;

  // Button actions: flip the choice, store it, refresh its label.
  void SwitchNet();
  void SwitchLog();

 private:
  void ShowNet();
  void ShowLog();

  WidgetRef<engine::Text> txt_net_;
  WidgetRef<engine::Text> txt_log_;
};
