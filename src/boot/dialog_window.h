#pragma once

#include <functional>
#include <string>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"

// The common part of the loading scene's one-button dialogs (T is the dialog class itself):
// the live dialog in the static Instance, what it shows, and showing it. What the button does
// is the dialog's own ClickButton.
//
// A dialog hides its object when it awakes, so a scene carries it as an active object that is
// hidden as soon as it is loaded and reachable through Instance from then on.
template <class T>
class DialogWindow : public engine::Component {
 public:
  // The live dialog, set in Awake and cleared in OnDestroy.
  static inline T* Instance = nullptr;

  // What the dialog shows, and what its button does.
  std::string text;
  std::string buttonName;
  std::function<void()> callback;

  ~DialogWindow() override {
    // Also covers a dialog freed without its OnDestroy.
    if (Instance == this) Instance = nullptr;
  }

  void Awake() override {
    Instance = static_cast<T*>(this);
    sceneObject().SetActive(false);
  }

  void OnDestroy() override {
    if (Instance == this) Instance = nullptr;
  }

  // Shows the dialog with `txt` and a button labelled `btnName` that runs `cb`.
  void ShowWindow(const std::string& txt, const std::string& btnName, std::function<void()> cb) {
    text = txt;
    buttonName = btnName;
    callback = std::move(cb);
    sceneObject().SetActive(true);
  }
};
