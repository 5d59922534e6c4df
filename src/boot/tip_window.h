#pragma once

#include <functional>
#include <string>

#include "platform/core/component.h"

// The loading scene's error dialog: a message and one button. The button runs the dialog's
// callback (a retry, say) after hiding the dialog; without a callback it quits the game.
//
// The dialog hides its object when it awakes, so a scene carries it as an active object that
// is hidden as soon as it is loaded and reachable through Instance from then on.
// Stand-in: the dialog's widgets come with a later release; today it records what it shows.
class TipWindow : public engine::Component {
 public:
  // The live dialog, set in Awake and cleared in OnDestroy.
  static inline TipWindow* Instance = nullptr;

  // What the dialog shows, and what its button does.
  std::string text;
  std::string buttonName;
  std::function<void()> callback;

  ~TipWindow() override;

  void Awake() override;
  void OnDestroy() override;

  // Shows the dialog with `txt` and a button labelled `btnName` that runs `cb`.
  void ShowWindow(const std::string& txt, const std::string& btnName, std::function<void()> cb);
  // What a press of the button does.
  void ClickButton();
};
