#pragma once

#include <string>

#include "boot/widget_ref.h"
#include "platform/core/component.h"
#include "platform/core/instance_slot.h"
#include "platform/core/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"

// The common part of the loading scene's one-button dialogs (T is the dialog class itself): the
// live dialog in the static Instance (one per engine), and the widgets found below the dialog's
// object when it awakes:
//   "exitBG/tip"                  the message text (m_WindowTxt)
//   "exitBG/keepPlaying_btn"      the OK button (m_OkBtn)
//   "exitBG/keepPlaying_btn/Text" the OK button's label (m_BtnName)
// A missing widget is one warning when the dialog awakes; the dialog then works without it.
//
// A component awakes only once its object is active, so a scene carries a dialog active; the
// dialog hides itself as soon as it has registered and shows when the startup needs it.
template <class T>
class DialogWindow : public engine::Component {
 public:
  static constexpr const char* kTextPath = "exitBG/tip";
  static constexpr const char* kOkPath = "exitBG/keepPlaying_btn";
  static constexpr const char* kOkLabelPath = "exitBG/keepPlaying_btn/Text";

  // The engine's live dialog, set in Awake and cleared in OnDestroy.
  static T* Instance(const engine::Engine& engine) { return engine::InstanceSlot<T>::Get(engine); }

  ~DialogWindow() override {
    // Also covers a dialog freed without its OnDestroy.
    engine::InstanceSlot<T>::Release(engine(), this);
  }

  void Awake() override {
    engine::InstanceSlot<T>::Set(engine(), static_cast<T*>(this));
    const engine::Transform& root = transform();
    m_WindowTxt.Set(FindWidget<engine::Text>(root, kTextPath));
    m_OkBtn.Set(FindWidget<engine::Button>(root, kOkPath));
    m_BtnName.Set(FindWidget<engine::Text>(root, kOkLabelPath));
    std::string missing;
    Note(windowText(), kTextPath, missing);
    Note(okButton(), kOkPath, missing);
    Note(buttonLabel(), kOkLabelPath, missing);
    FindOwnWidgets(missing);
    if (!missing.empty()) {
      engine().log().Warning("boot", "dialog '{}' lacks its widgets:{}", sceneObject().path(),
                             missing);
    }
    sceneObject().SetActive(false);
  }

  void OnDestroy() override { engine::InstanceSlot<T>::Release(engine(), this); }

  void HideWindow() { sceneObject().SetActive(false); }

  engine::Text* windowText() const { return m_WindowTxt.Get(engine()); }
  engine::Button* okButton() const { return m_OkBtn.Get(engine()); }
  engine::Text* buttonLabel() const { return m_BtnName.Get(engine()); }
  // How many times the dialog was shown: tells a new showing from the one still open.
  int showCount() const { return showCount_; }

 protected:
  // Finds the widgets a dialog has besides the common ones, adding the missing ones to
  // `missing` with Note.
  virtual void FindOwnWidgets(std::string& /*missing*/) {}
  static void Note(const void* widget, const char* path, std::string& missing) {
    if (widget == nullptr) missing += std::string(" ") + path;
  }

  // Sets the message and the OK label, shows the dialog and takes every action off the OK
  // button; the caller then adds the new one.
  engine::Button* Present(const std::string& txt, const std::string& btnName) {
    if (engine::Text* text = windowText()) text->text = txt;
    sceneObject().SetActive(true);
    engine::Button* ok = okButton();
    if (ok != nullptr) ok->onClick.RemoveAllListeners();
    if (engine::Text* label = buttonLabel()) label->text = btnName;
    ++showCount_;
    return ok;
  }

  WidgetRef<engine::Text> m_WindowTxt;
  WidgetRef<engine::Button> m_OkBtn;
  WidgetRef<engine::Text> m_BtnName;

 private:
  int showCount_ = 0;
};
