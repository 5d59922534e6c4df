#pragma once

#include "boot/dialog_window.h"

// The loading scene's forced-update dialog: the game cannot go on without a newer version, so
// the dialog never closes; its button runs the dialog's callback (opening the store, say) and
// the dialog stays, for as many presses as it takes.
// Stand-in: the dialog's widgets come with a later release; today it records what it shows.
class ForceUpdateTipWindow : public DialogWindow<ForceUpdateTipWindow> {
 public:
  // What a press of the button does.
  void ClickButton();
};
