#include "boot/force_update_tip_window.h"

#include "platform/core/engine.h"

ForceUpdateTipWindow::~ForceUpdateTipWindow() {
  // Also covers a dialog freed without its OnDestroy.
  if (Instance == this) Instance = nullptr;
}

void ForceUpdateTipWindow::Awake() {
  Instance = this;
  sceneObject().SetActive(false);
}

void ForceUpdateTipWindow::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

void ForceUpdateTipWindow::ShowWindow(const std::string& txt, const std::string& btnName,
                                      std::function<void()> cb) {
  text = txt;
  buttonName = btnName;
  callback = std::move(cb);
  sceneObject().SetActive(true);
}

void ForceUpdateTipWindow::ClickButton() {
  if (!callback) return;
  // A copy: the callback may replace the dialog's callback while it runs.
  std::function<void()> run = callback;
  run();
}
