/*
 * Shows and hides list rows as a scroll rect moves. Awake subscribes Refresh to the scroll rect's
 * value changes, SetChildItem supplies the rows, and Refresh works out the first row from the
 * content's position.
 */
#include "ui/scroll_reuse.h"

#include <cmath>
#include <cstdlib>

void ScrollReuse::Awake() {
  scroll_ = sceneObject().GetComponent<engine::ScrollRect>();
  if (engine::ScrollRect* scroll = scroll_.get()) {
    // The callback captures this component, so OnDestroy has to remove it by the stored id.
    listener_ = scroll->onValueChanged.AddListener([this](engine::Vector2) { Refresh(); });
  }
}

void ScrollReuse::OnDestroy() {
  if (engine::ScrollRect* scroll = scroll_.get()) scroll->onValueChanged.RemoveListener(listener_);
}

void ScrollReuse::SetChildItem(const std::vector<engine::SceneObject*>& rows) {
  if (engine::RectTransform* content = m_Rect.get()) {
    content->sizeDelta = {content->sizeDelta.x,
                          16.0f + m_ItemPosY * static_cast<float>(rows.size())};
  }
  for (engine::SceneObject* row : rows) rows_.emplace_back(row);
}

void ScrollReuse::ClearChildItem() {
  rows_.clear();
}

void ScrollReuse::Refresh() {
  const engine::RectTransform* content = m_Rect.get();
  if (content == nullptr || !(m_ItemPosY != 0.0f) || !std::isfinite(m_ItemPosY)) return;
  const float rows = std::floor(content->transform().localPosition().y / m_ItemPosY);
  // Converting a float outside the int range is undefined, so such values stop here.
  if (!std::isfinite(rows) || std::fabs(rows) > 1e9f) return;
  // With a spacing of 134.7, y = 300 gives 2: row 0 goes off, row 1 keeps its state, 2 to 8 go on.
  const int first = std::abs(static_cast<int>(rows));
  index_ = first;
  const int count = static_cast<int>(rows_.size());
  for (int i = 0; i < count; ++i) {
    engine::SceneObject* row = rows_[static_cast<std::size_t>(i)].get();
    if (row == nullptr) continue;  // destroyed since it was handed over
    if (i <= first - 2 || i >= first + 7) {
      row->SetActive(false);
    } else if (i >= first) {
      row->SetActive(true);
    }
  }
}
