/*
 * Handles the buttons and displays of two screens, switching panels by activating their objects
 * and whole screens by loading a scene. Open and Close do the shared work of the shop and menu
 * buttons, and Close leaves the scale from which the next Open grows. The refresh methods and the
 * shop and menu clicks do nothing when their widget or panel is gone.
 */
#include "table/panels.h"

#include "platform/core/engine.h"
#include "platform/core/scene_manager.h"
#include "platform/tween/transform_tweens.h"
#include "platform/tween/tweener.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

#define ENGINE_LOG_DOMAIN "table"

namespace Com::Zq::Pushfield {
namespace {

void Open(engine::SceneObject* panel, engine::Ease ease) {
  if (panel == nullptr) return;
  panel->SetActive(true);
  // The tween starts from the current scale: 0.8 after a completed Close, or the scene's own scale
  // the first time.
  engine::TweenScale(panel->engine().Service<engine::Tweener>(), panel->transform(),
                     engine::Vector3::one(), UIManager::kOpenTime)
      .SetEase(ease);
}

void Close(engine::SceneObject* panel) {
  if (panel == nullptr) return;
  panel->SetActive(false);
  const float s = UIManager::kClosedScale;
  panel->transform().SetLocalScale({s, s, s});
}

}  // namespace

void UIManager::AfterGameSetup() {
  panels["ShopPanel"] = shopPanel.get();
  panels["MenuPanel"] = menuPanel.get();
}

void UIManager::Shop_Click() {
  Open(shopPanel.get(), engine::Ease::InOutElastic);
}
void UIManager::ShopBack_Click() {
  Close(shopPanel.get());
}
void UIManager::Menu_Click() {
  Open(menuPanel.get(), engine::Ease::InOutBack);
}
void UIManager::MenuBack_Click() {
  Close(menuPanel.get());
}

void UIManager::RefreshXp(int xp) {
  if (engine::Slider* slider = xpSlider.get()) slider->SetValue(static_cast<float>(xp));
}

void UIManager::RefreshLevel(int level) {
  if (engine::Text* text = levelTxt.get()) text->text = "Level" + std::to_string(level);
}

void UIManager::Prizes_Click() {
  engine().scenes().LoadScene(1);
}

void PanelManage::setCurrentPanel(int k) {
  // Every panel goes off before panel k goes on, so an object listed twice still ends up active.
  // Choosing the panel already shown switches it off and on again.
  for (auto& panel : panels) {
    if (engine::SceneObject* p = panel.get()) p->SetActive(false);
  }
  if (k < 0 || k >= static_cast<int>(panels.size()) ||
      panels[static_cast<std::size_t>(k)].get() == nullptr) {
    ENGINE_LOG_ERROR(engine().log(), "PanelManage.setCurrentPanel: no panel {} ({} panels)", k,
                     panels.size());
    return;
  }
  panels[static_cast<std::size_t>(k)].get()->SetActive(true);
}

void PanelManage::Back_Click() {
  engine().scenes().LoadScene(0);
}

}  // namespace Com::Zq::Pushfield
