#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/object_ref.h"
#include "platform/core/scene_object.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"

// A long list that keeps only the rows near the visible part active. Rows are m_ItemPosY
// apart; with `first` = |floor(content's local y / m_ItemPosY)|, a scroll keeps rows first to
// first + 6 active, rows before first - 1 and from first + 7 on inactive, and leaves row
// first - 1 as it was. The scroll rect is the one on the same object, taken when the component
// wakes; m_Rect is the content rectangle.
class ScrollReuse : public engine::Component {
 public:
  engine::ObjectRef<engine::RectTransform> m_Rect;
  float m_ItemPosY = 134.7f;

  // Sizes the content for the rows (height 16 + m_ItemPosY x rows, width kept) and adds the
  // rows to the list, after any there already are.
  void SetChildItem(const std::vector<engine::SceneObject*>& rows);
  // Forgets the rows; the objects themselves are left as they are.
  void ClearChildItem();
  std::size_t rowCount() const { return rows_.size(); }

  void Awake() override;
  void OnDestroy() override;
  // What a scroll does; the scroll rect's value changes call it.
  void Refresh();

 private:
  engine::ObjectRef<engine::ScrollRect> scroll_;
  int listener_ = 0;
  std::vector<engine::ObjectRef<engine::SceneObject>> rows_;
  int index_ = 0;
};
