#include "boot/force_update_tip_window.h"

#include "platform/core/engine.h"

void ForceUpdateTipWindow::ClickButton() {
  if (!callback) return;
  // A copy: the callback may replace the dialog's callback while it runs.
  std::function<void()> run = callback;
  run();
}
