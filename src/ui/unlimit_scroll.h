#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/object_ref.h"
#include "platform/core/scene_object.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"

// A list of m_MaxItem rows shown with only m_MaxShowedItem row objects, recycled as the
// content scrolls. Rows sit m_ItemHeight + m_ItemSpace (the pitch) apart from m_TopOffset down.
// At start the content is sized for all rows (height m_TopOffset + pitch x m_MaxItem, width
// kept) and the row objects are made from the content's first child (the template), named
// "item0", "item1", ... Scrolling down moves the top row object below the bottom one, scrolling
// up the bottom one above the top one, never past the list's ends; only positions change, row
// contents are the scripts' business. Set in the scene; the scroll rect is the one on the same
// object.
class UnlimitScroll : public engine::Component {
 public:
  engine::ObjectRef<engine::RectTransform> m_Content;
  int m_MaxItem = 20;
  int m_MaxShowedItem = 7;
  float m_ItemHeight = 34.2f;
  float m_ItemSpace = 5.0f;
  float m_TopOffset = 10.0f;

  void Start() override;
  void OnDestroy() override;
  // What a scroll does; the scroll rect's value changes call it.
  void Refresh();

  // The row objects in display order, and the first row index they cover.
  std::vector<engine::SceneObject*> rows() const;
  int coveredIndex() const { return covered_; }

 private:
  float pitch_ = 0.0f;
  engine::ObjectRef<engine::ScrollRect> scroll_;
  int listener_ = 0;
  std::vector<engine::ObjectRef<engine::SceneObject>> rows_;
  int covered_ = 0;
};
