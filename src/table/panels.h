#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/my_game_singleton.h"
#include "platform/core/object_ref.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace Com::Zq::Pushfield {

// The progress screen's panels and widgets, a scene singleton. The `_Click` operations are
// what the scene's buttons call.
//
// - When it starts it maps "ShopPanel" and "MenuPanel" to its two panels.
// - Shop_Click / Menu_Click: the panel is activated and its scale tweens to 1 in 0.5 s (elastic
//   in-out for the shop, back in-out for the menu); ShopBack_Click / MenuBack_Click deactivate
//   it and set its scale to 0.8.
// - RefreshXp(x): the slider shows x; RefreshLevel(l): the text shows "Level" followed by l.
// - Prizes_Click loads the scene of build index 1.
class UIManager : public MyGame::Components::Singleton<UIManager> {
 public:
  static constexpr float kOpenTime = 0.5f;
  static constexpr float kClosedScale = 0.8f;

  engine::ObjectRef<engine::SceneObject> shopPanel;
  engine::ObjectRef<engine::SceneObject> menuPanel;
  engine::ObjectRef<engine::Slider> xpSlider;
  engine::ObjectRef<engine::Text> levelTxt;
  std::map<std::string, engine::ObjectRef<engine::SceneObject>> panels;

  void Shop_Click();
  void ShopBack_Click();
  void Menu_Click();
  void MenuBack_Click();
  void RefreshXp(int xp);
  void RefreshLevel(int level);
  void Prizes_Click();

  void AfterGameSetup() override;
};

// Shows one panel of a set at a time. setCurrentPanel(k) deactivates every panel and then
// activates panel k (an index out of range is logged and leaves all of them off); Back_Click
// loads the scene of build index 0.
class PanelManage : public engine::Component {
 public:
  std::vector<engine::ObjectRef<engine::SceneObject>> panels;

  void setCurrentPanel(int k);
  void Back_Click();
};

}  // namespace Com::Zq::Pushfield
