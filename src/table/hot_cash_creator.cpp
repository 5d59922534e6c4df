/*
 * Rebuilds a reel's stack of copies after destroying the objects registered through AddItem.
 */
#include "table/hot_cash_creator.h"

#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "table"

void HotCashCreator::AddItem(engine::SceneObject& item) {
  items_.push_back(item.instanceId());
}

void HotCashCreator::Create() {
  engine::Engine& e = engine();
  // This runs before the reel and template are checked, so the listed objects go even when no copy
  // is made. Ids that no longer resolve are skipped.
  for (int id : items_) {
    if (engine::SceneObject* item = e.ObjectById(id)) e.Destroy(*item);
  }
  items_.clear();
  engine::SceneObject* reelObject = reel.get();
  engine::SceneObject* source = templateObject.get();
  if (reelObject == nullptr || source == nullptr) {
    ENGINE_LOG_ERROR(e.log(), "HotCashCreator.Create: the reel or the template is missing");
    return;
  }
  const float step = static_cast<float>(height + padding);
  // With height 80, padding 20 and offset 0 the step is 100, and three copies sit at y = -100, 0
  // and 100.
  for (int k = 0; k < count; ++k) {
    engine::SceneObject& copy = e.Instantiate(*source, &reelObject->transform());
    copy.SetActive(true);
    copy.transform().SetLocalScale(engine::Vector3::one());
    copy.transform().SetLocalPosition(
        {0.0f, static_cast<float>(offset) + static_cast<float>(k - 1) * step, 0.0f});
  }
}
