#pragma once

#include <functional>
#include <string>

#include "boot/dialog_window.h"

// The loading scene's error dialog: a message, an OK button and a support button.
//
// Each ShowWindow replaces the buttons' actions, so only the latest callback runs. With a
// callback the OK button hides the dialog and then runs it (a retry, say); without one it logs
// "QUIT" and quits the game. The support button ("exitBG/support_btn") opens the help desk's
// frequently asked questions.
class TipWindow : public DialogWindow<TipWindow> {
 public:
  static constexpr const char* kSupportPath = "exitBG/support_btn";

  void ShowWindow(const std::string& txt, const std::string& btnName = "OK",
                  std::function<void()> cb = {});
  // Opens the help desk's frequently asked questions.
  void ShowHelpConversation();

  engine::Button* supportButton() const { return supportButton_.Get(engine()); }

 protected:
  void FindOwnWidgets(std::string& missing) override;

 private:
  WidgetRef<engine::Button> supportButton_;
};
