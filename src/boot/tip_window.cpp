#include "boot/tip_window.h"

#include "platform/core/engine.h"

TipWindow::~TipWindow() {
  // Also covers a dialog freed without its OnDestroy.
  if (Instance == this) Instance = nullptr;
}

void TipWindow::Awake() {
  Instance = this;
  sceneObject().SetActive(false);
}

void TipWindow::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

void TipWindow::ShowWindow(const std::string& txt, const std::string& btnName,
                           std::function<void()> cb) {
  text = txt;
  buttonName = btnName;
  callback = std::move(cb);
  sceneObject().SetActive(true);
}

void TipWindow::ClickButton() {
  if (!callback) {
    engine().application().Quit();
    return;
  }
  // Taken out first: the callback may show the dialog again with a new one.
  std::function<void()> run = std::move(callback);
  callback = nullptr;
  sceneObject().SetActive(false);
  run();
}
