#include "boot/tip_window.h"

#include "platform/core/engine.h"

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
