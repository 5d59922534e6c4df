#pragma once

#include <functional>
#include <string>

#include "boot/dialog_window.h"

// The loading scene's forced-update dialog: the game cannot go on without a newer version, so
// the dialog has no way to close. Showing it hides its close button (the object "Button" below
// the dialog) and replaces the OK button's action: with a callback (opening the store, say) the
// button runs it and the dialog stays open for as many presses as it takes; without one it logs
// "QUIT" and quits the game.
class ForceUpdateTipWindow : public DialogWindow<ForceUpdateTipWindow> {
 public:
  static constexpr const char* kCloseButtonName = "Button";

  void ShowWindow(const std::string& txt, const std::string& btnName = "OK",
                  std::function<void()> cb = {});

  engine::SceneObject* closeButton() const { return closeButton_.Get(engine()); }

 protected:
  void FindOwnWidgets(std::string& missing) override;

 private:
  WidgetRef<engine::SceneObject> closeButton_;
};
