/*
 * Ties two buttons to actions handed over by the caller. Awake registers the window and hides it,
 * Show stores the actions before it activates the object, and enabling attaches the click
 * listeners that disabling takes off again. A click runs whichever action is stored at that
 * moment.
 */
#include "boot/new_version_window.h"

#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "boot"

NewVersionWindow::~NewVersionWindow() {
  engine::InstanceSlot<NewVersionWindow>::Release(engine(), this);
}

void NewVersionWindow::Awake() {
  engine::InstanceSlot<NewVersionWindow>::Set(engine(), this);
  if (btnClose() == nullptr || btnUpdate() == nullptr) {
    ENGINE_LOG_WARNING(engine().log(), "new-version window '{}' lacks its {} button",
                       sceneObject().path(), btnClose() == nullptr ? "close" : "update");
  }
  sceneObject().SetActive(false);
}

void NewVersionWindow::OnEnable() {
  if (engine::Button* close = btnClose()) {
    closeListener_ = close->onClick.AddListener([this] { OnClose(); });
    attachedClose_.Set(close);
  }
  if (engine::Button* update = btnUpdate()) {
    updateListener_ = update->onClick.AddListener([this] { OnUpdate(); });
    attachedUpdate_.Set(update);
  }
}

void NewVersionWindow::OnDisable() {
  // Taken from the attached reference and not from btnClose(), because SetBtnClose may have named
  // another button since OnEnable, while the listener number belongs to the earlier one.
  if (engine::Button* close = attachedClose_.Get(engine())) {
    close->onClick.RemoveListener(closeListener_);
  }
  if (engine::Button* update = attachedUpdate_.Get(engine())) {
    update->onClick.RemoveListener(updateListener_);
  }
  attachedClose_.Set(nullptr);
  attachedUpdate_.Set(nullptr);
  closeListener_ = 0;
  updateListener_ = 0;
}

void NewVersionWindow::OnDestroy() {
  engine::InstanceSlot<NewVersionWindow>::Release(engine(), this);
}

void NewVersionWindow::Show(std::function<void()> onClose, std::function<void()> onUpdate) {
  onCloseHandler = std::move(onClose);
  onUpdateHandler = std::move(onUpdate);
  transform().SetAsLastSibling();
  ++showCount_;
  sceneObject().SetActive(true);
}

void NewVersionWindow::OnClose() {
  // A copy: the action may show the window again with new actions.
  if (const std::function<void()> close = onCloseHandler) close();
  sceneObject().SetActive(false);
}

void NewVersionWindow::OnUpdate() {
  // The copy keeps the running action alive if it calls Show, which overwrites the stored one.
  if (const std::function<void()> update = onUpdateHandler) update();
}
