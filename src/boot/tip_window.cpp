/*
 * Fills the dialog, rebinds its two buttons on every show and moves it behind no sibling in the
 * order. The OK action holds the caller's callback until the next show replaces it.
 */
#include "boot/tip_window.h"

#include "platform/core/engine.h"
#include "services/sdk_util.h"

#define ENGINE_LOG_DOMAIN "boot"

void TipWindow::FindOwnWidgets(std::string& missing) {
  supportButton_.Set(FindWidget<engine::Button>(transform(), kSupportPath));
  Note(supportButton(), kSupportPath, missing);
}

void TipWindow::ShowWindow(const std::string& txt, const std::string& btnName,
                           std::function<void()> cb) {
  if (engine::Button* ok = Present(txt, btnName)) {
    ok->onClick.AddListener([this, cb = std::move(cb)] {
      if (cb) {
        // A copy: the callback may show the dialog again, which replaces this action.
        const std::function<void()> run = cb;
        // Hidden before the callback runs: in the other order, a dialog shown again by the
        // callback would be closed at once.
        HideWindow();
        run();
        return;
      }
      ENGINE_LOG_ERROR(engine().log(), "QUIT");
      engine().application().Quit();
    });
  }
  if (engine::Button* support = supportButton()) {
    // Without this, a third show would leave three listeners, and one press would open the help
    // three times.
    support->onClick.RemoveAllListeners();
    support->onClick.AddListener([this] { ShowHelpConversation(); });
  }
  transform().SetAsLastSibling();
}

void TipWindow::ShowHelpConversation() {
  SdkUtil::ShowFAQs(engine());
}
