#pragma once

#include <functional>

#include "boot/widget_ref.h"
#include "platform/core/component.h"
#include "platform/core/instance_slot.h"
#include "platform/ui/button.h"

// The loading scene's offer of a newer application version, with a close and an update button
// (set in the scene). Closing runs the close action and hides the window; the update action
// leaves it open, so it can be pressed again. The buttons carry the actions only while the
// window is enabled.
//
// Like the other dialogs it registers from an active object and hides itself once registered.
class NewVersionWindow : public engine::Component {
 public:
  // The engine's live window, set in Awake and cleared in OnDestroy.
  static NewVersionWindow* Instance(const engine::Engine& engine) {
    return engine::InstanceSlot<NewVersionWindow>::Get(engine);
  }

  std::function<void()> onCloseHandler;
  std::function<void()> onUpdateHandler;

  ~NewVersionWindow() override;

  // Keeps both actions, brings the window in front of its siblings and shows it.
  void Show(std::function<void()> onClose, std::function<void()> onUpdate);
  void OnClose();
  void OnUpdate();

  engine::Button* btnClose() const { return btnClose_.Get(engine()); }
  void SetBtnClose(engine::Button* button) { btnClose_.Set(button); }
  engine::Button* btnUpdate() const { return btnUpdate_.Get(engine()); }
  void SetBtnUpdate(engine::Button* button) { btnUpdate_.Set(button); }
  // How many times the window was shown: tells a new showing from the one still open.
  int showCount() const { return showCount_; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  WidgetRef<engine::Button> btnClose_;
  WidgetRef<engine::Button> btnUpdate_;
  // The listeners attached while enabled, with the buttons they are on.
  WidgetRef<engine::Button> attachedClose_;
  WidgetRef<engine::Button> attachedUpdate_;
  int closeListener_ = 0;
  int updateListener_ = 0;
  int showCount_ = 0;
};
