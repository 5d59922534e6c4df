/*
 * Shows a long vertical list with a small set of row objects that are moved, not recreated, while
 * scrolling. Start sizes the content, copies its first child into rows_ and listens to the scroll
 * rect; each value change runs Refresh, which carries rows from one end to the other. rows_ stays
 * ordered from top to bottom, and covered_ is the item index of its first row.
 */
#include "ui/unlimit_scroll.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "ui"

namespace {

// Row objects made at most, whatever the scene says.
constexpr int kMaxRowObjects = 1000;

void PlaceRow(engine::SceneObject& row, float y) {
  engine::Transform& t = row.transform();
  const engine::Vector3 p = t.localPosition();
  t.SetLocalPosition({p.x, y, p.z});
}

}  // namespace

void UnlimitScroll::Start() {
  pitch_ = m_ItemHeight + m_ItemSpace;
  scroll_ = sceneObject().GetComponent<engine::ScrollRect>();
  if (engine::ScrollRect* scroll = scroll_.get()) {
    // The listener captures this, so OnDestroy has to remove it.
    listener_ = scroll->onValueChanged.AddListener([this](engine::Vector2) { Refresh(); });
  }
  engine::RectTransform* content = m_Content.get();
  if (content == nullptr) {
    ENGINE_LOG_ERROR(engine().log(), "UnlimitScroll on '{}': no content", sceneObject().path());
    return;
  }
  // With an offset of 20, a pitch of 100 and 50 items the height is 5020; a negative m_MaxItem
  // counts as 0.
  content->sizeDelta = {content->sizeDelta.x,
                        m_TopOffset + pitch_ * static_cast<float>(std::max(m_MaxItem, 0))};
  engine::Transform* templ = content->transform().GetChild(0);
  if (templ == nullptr) {
    ENGINE_LOG_ERROR(engine().log(), "UnlimitScroll on '{}': the content has no row template",
                     sceneObject().path());
    return;
  }
  const int count = std::clamp(m_MaxShowedItem, 0, kMaxRowObjects);
  for (int i = 0; i < count; ++i) {
    engine::SceneObject& row = engine().Instantiate(templ->sceneObject(), &content->transform());
    row.SetActive(true);
    row.SetName("item" + std::to_string(i));
    PlaceRow(row, -m_TopOffset - pitch_ * static_cast<float>(i));
    rows_.emplace_back(&row);
  }
  covered_ = 0;
}

void UnlimitScroll::OnDestroy() {
  if (engine::ScrollRect* scroll = scroll_.get()) scroll->onValueChanged.RemoveListener(listener_);
}

std::vector<engine::SceneObject*> UnlimitScroll::rows() const {
  std::vector<engine::SceneObject*> out;
  for (const auto& r : rows_) out.push_back(r.get());
  return out;
}

void UnlimitScroll::Refresh() {
  const engine::RectTransform* content = m_Content.get();
  if (content == nullptr || rows_.empty() || !(pitch_ > 0.0f)) return;
  const float at = std::floor(content->anchoredPosition().y / pitch_);
  // Converting a float outside the int range is undefined, so NaN, infinity and huge quotients
  // stop here.
  if (!std::isfinite(at) || std::fabs(at) > 1e9f) return;
  const int target = static_cast<int>(at);
  if (target == -1) return;
  const float height = content->sizeDelta.y;
  const int shown = static_cast<int>(rows_.size());
  int i = covered_;
  while (i < target) {
    // Position of the item just below the last row. With 8 rows and the height of 5020 from above,
    // i = 42 gives -5020 and the loop ends.
    const float y = -m_TopOffset - pitch_ * static_cast<float>(i + shown);
    // The next row would lie at or past the end of the list.
    if (std::fabs(y) >= height - 0.1f) break;
    engine::ObjectRef<engine::SceneObject> row = rows_.front();
    rows_.erase(rows_.begin());
    if (engine::SceneObject* o = row.get()) PlaceRow(*o, y);
    rows_.push_back(row);
    ++i;
  }
  while (i > target) {
    const float y = -m_TopOffset - pitch_ * static_cast<float>(i - 1);
    if (y > 0.0f) break;
    engine::ObjectRef<engine::SceneObject> row = rows_.back();
    rows_.pop_back();
    if (engine::SceneObject* o = row.get()) PlaceRow(*o, y);
    rows_.insert(rows_.begin(), row);
    --i;
  }
  // Stores i and not target, because either loop may stop early at an end of the list.
  covered_ = i;
}
