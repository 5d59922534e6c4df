/*
 * Looks up the close button by name at any depth when the dialog awakes, then on each showing
 * hides it and gives the OK button a single action. ShowWindow builds on Present, which has
 * already removed the earlier actions when the new one is added, and finally makes the dialog the
 * last of its siblings.
 */
#include "boot/force_update_tip_window.h"

#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "boot"

namespace {

// The first descendant of `root` with that name, depth first.
engine::SceneObject* FindDescendant(const engine::Transform& root, std::string_view name) {
  for (int i = 0; i < root.childCount(); ++i) {
    engine::Transform* child = root.GetChild(i);
    if (child->sceneObject().name() == name) return &child->sceneObject();
    if (engine::SceneObject* found = FindDescendant(*child, name)) return found;
  }
  return nullptr;
}

}  // namespace

void ForceUpdateTipWindow::FindOwnWidgets(std::string& missing) {
  closeButton_.Set(FindDescendant(transform(), kCloseButtonName));
  Note(closeButton(), kCloseButtonName, missing);
}

void ForceUpdateTipWindow::ShowWindow(const std::string& txt, const std::string& btnName,
                                      std::function<void()> cb) {
  if (engine::Text* text = windowText()) text->text = txt;
  if (engine::SceneObject* close = closeButton()) close->SetActive(false);
  if (engine::Button* ok = Present(txt, btnName)) {
    ok->onClick.AddListener([this, cb = std::move(cb)] {
      // Returning after the callback keeps the press from reaching Quit, which is only for a
      // showing without one.
      if (cb) {
        // A copy: the callback may show the dialog again, which replaces this action.
        const std::function<void()> run = cb;
        run();
        return;
      }
      ENGINE_LOG_ERROR(engine().log(), "QUIT");
      engine().application().Quit();
    });
  }
  transform().SetAsLastSibling();
}
