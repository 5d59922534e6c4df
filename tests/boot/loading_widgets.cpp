/*
 * Builds the object trees that the boot tests drive. Every maker takes the same path: it creates a
 * root, switches it off, hangs the widgets under it, adds the tested component last, and switches
 * the root on just before returning. The component therefore awakes inside the final activation,
 * when its widgets are already there. The two tip dialogs share one tree builder and differ in
 * their flags, while the loading scene and the new version window are put together by hand.
 */
#include "loading_widgets.h"

#include <string>

#include "boot/refer_scene_objects.h"
#include "platform/ui/button.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace boot_testing {
namespace {

// Passing the parent's transform at creation makes the new object a child at once, so it never
// stands at the top level.
engine::SceneObject& Child(engine::Engine& engine, engine::SceneObject& parent, std::string name) {
  return engine.CreateObject(std::move(name), &parent.transform());
}

engine::Text& AddText(engine::Engine& engine, engine::SceneObject& parent, std::string name,
                      std::string text) {
  auto& label = Child(engine, parent, std::move(name)).AddComponent<engine::Text>();
  label.text = std::move(text);
  return label;
}

engine::Button& AddButton(engine::Engine& engine, engine::SceneObject& parent, std::string name,
                          std::string label) {
  engine::SceneObject& object = Child(engine, parent, std::move(name));
  auto& button = object.AddComponent<engine::Button>();
  // An empty label adds no "Text" child at all, so a caller that passes "" gets a bare button
  // object.
  if (!label.empty()) AddText(engine, object, "Text", std::move(label));
  return button;
}

// A dialog root, inactive while it is built so that the dialog awakes with its widgets in place.
engine::SceneObject& DialogRoot(engine::Engine& engine, const char* name, bool closeButton,
                                bool supportButton) {
  engine::SceneObject& root = engine.CreateObject(name);
  root.SetActive(false);
  engine::SceneObject& bg = Child(engine, root, "exitBG");
  AddText(engine, bg, "tip", "");
  AddButton(engine, bg, "keepPlaying_btn", "OK");
  if (supportButton) AddButton(engine, bg, "support_btn", "SUPPORT");
  // This button is built with an empty label, so unlike its two siblings it has nothing beneath
  // it.
  if (closeButton) AddButton(engine, bg, "Button", "");
  return root;
}

}  // namespace

LoadingSceneCtrl& MakeLoadingScene(engine::Engine& engine) {
  engine::SceneObject& root = engine.CreateObject("LoadingSceneCtrl");
  root.SetActive(false);
  engine::SceneObject& panel = Child(engine, root, "PreloadPanel");
  engine::SceneObject& sliderObject = Child(engine, panel, "GameSlider");
  sliderObject.AddComponent<engine::Slider>();
  engine::Text& percent = AddText(engine, sliderObject, "txt_percent", "");
  engine::Text& count = AddText(engine, panel, "pack_count", "");
  engine::Text& version = AddText(engine, root, "txt_version", "");
  auto& refer = root.AddComponent<ReferSceneObjects>();
  // Names and objects run in the same order in both lists: the third name, txt_percent, stands for
  // the third object. A new widget has to go in at the same position in each.
  refer.names = {"PreloadPanel", "GameSlider", "txt_percent", "pack_count", "txt_version"};
  refer.SetMonos({&panel, &sliderObject, &percent.sceneObject(), &count.sceneObject(),
                  &version.sceneObject()});
  auto& ctrl = root.AddComponent<LoadingSceneCtrl>();
  root.SetActive(true);
  return ctrl;
}

TipWindow& MakeTipWindow(engine::Engine& engine) {
  engine::SceneObject& root = DialogRoot(engine, "TipWindow", false, true);
  auto& dialog = root.AddComponent<TipWindow>();
  root.SetActive(true);
  return dialog;
}

ForceUpdateTipWindow& MakeForceUpdateTipWindow(engine::Engine& engine) {
  engine::SceneObject& root = DialogRoot(engine, "ForceUpdateTipWindow", true, false);
  auto& dialog = root.AddComponent<ForceUpdateTipWindow>();
  root.SetActive(true);
  return dialog;
}

NewVersionWindow& MakeNewVersionWindow(engine::Engine& engine) {
  engine::SceneObject& root = engine.CreateObject("NewVersionWindow");
  root.SetActive(false);
  engine::SceneObject& bg = Child(engine, root, "exitBG");
  AddText(engine, bg, "tip", "A new version is out.");
  engine::Button& close = AddButton(engine, bg, "btn_close", "LATER");
  engine::Button& update = AddButton(engine, bg, "btn_update", "UPDATE");
  auto& window = root.AddComponent<NewVersionWindow>();
  // Both buttons are handed over while the root is still off, so the window already holds them
  // when it awakes.
  window.SetBtnClose(&close);
  window.SetBtnUpdate(&update);
  root.SetActive(true);
  return window;
}

}  // namespace boot_testing
