#pragma once

#include "boot/dialog_window.h"

// The loading scene's error dialog: a message and one button. The button runs the dialog's
// callback (a retry, say) after hiding the dialog; without a callback it quits the game.
// Stand-in: the dialog's widgets come with a later release; today it records what it shows.
class TipWindow : public DialogWindow<TipWindow> {
 public:
  // What a press of the button does.
  void ClickButton();
};
