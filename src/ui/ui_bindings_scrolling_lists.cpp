/*
 * Binds the scrolling lists for Lua, together with the axis values and the pointer event struct
 * their drag handlers take. Scripts can build an event, fill in its fields and pass it to a
 * handler themselves. Adapters in the unnamed namespace stand between the binder and the C++
 * classes where a member cannot be bound as it is: the event's construction, the index-change
 * callback and the row list of ScrollReuse.
 */
#include "ui/ui_bindings_scrolling_lists.h"

#include <vector>

#include "platform/core/scene_object.h"
#include "platform/script/class_binder.h"
#include "platform/script/lua_state.h"
#include "platform/ui/pointer_event_data.h"
#include "ui/auto_scroll_window.h"
#include "ui/infinite_scroller.h"
#include "ui/scroll_rect_drag_listener.h"
#include "ui/scroll_reuse.h"

namespace {

// The table that holds Axis.Vertical and Axis.Horizontal.
struct ScriptAxis {};

// The binder's Constructor takes a function's address, which a C++ constructor does not have; the
// empty braces start the fields at their defaults.
engine::PointerEventData MakePointerEventData() {
  return engine::PointerEventData{};
}

engine::ScriptFunction GetOnIndexChange(AutoScrollWindow& window) {
  return window.onIndexChangeFunction();
}

// The function is taken by value and moved on, so the window receives it without a further copy.
void SetOnIndexChange(AutoScrollWindow& window, engine::ScriptFunction fn) {
  window.SetOnIndexChangeFunction(std::move(fn));
}

// Rows as scripts hand them over: scene objects, or any of their components or transforms.
void SetChildItem(ScrollReuse& reuse, const std::vector<engine::Value>& rows) {
  std::vector<engine::SceneObject*> objects;
  objects.reserve(rows.size());
  for (const engine::Value& row : rows) {
    // Stays null for a row of another kind. A script array of an object, the number 5 and a
    // component becomes the object, null and the component's scene object.
    engine::SceneObject* object = nullptr;
    if (auto* const* o = row.get_if<engine::SceneObject*>()) object = *o;
    // Two checks: the first pointer is null when the value holds another type, the second when it
    // holds a null component.
    if (auto* const* c = row.get_if<engine::Component*>(); c != nullptr && *c != nullptr) {
      object = &(*c)->sceneObject();
    }
    // Null entries are pushed too, so each index still matches the script's array.
    objects.push_back(object);
  }
  reuse.SetChildItem(objects);
}

}  // namespace

// A specialization has to be declared before the first use that would instantiate it, so this
// stands ahead of the BindClass call for the event, and outside the unnamed namespace because the
// template belongs to engine.
template <>
struct engine::IsScriptClass<engine::PointerEventData> : std::true_type {};

void RegisterUiScrollingListBindings(engine::LuaState& state) {
  using engine::BindClass;
  using engine::PointerEventData;

  // The values go in as ints, unlike those of Direction in the tween helpers, which are typed
  // objects.
  BindClass<ScriptAxis>(state, "Axis")
      .EnumValue("Vertical", static_cast<int>(Axis::Vertical))
      .EnumValue("Horizontal", static_cast<int>(Axis::Horizontal));

  BindClass<PointerEventData>(state, "PointerEventData")
      .Constructor<&MakePointerEventData>()
      .Field<&PointerEventData::pointerId>("pointerId")
      .Field<&PointerEventData::button>("button")
      .Field<&PointerEventData::position>("position")
      .Field<&PointerEventData::delta>("delta")
      .Field<&PointerEventData::pressPosition>("pressPosition")
      .Field<&PointerEventData::scrollDelta>("scrollDelta")
      .Field<&PointerEventData::clickCount>("clickCount")
      .Field<&PointerEventData::dragging>("dragging");

  // OnIndexChange is a getter and setter pair bound under the kind "field", while OnIndexChangeLua
  // is a real data member. CurrentIndex and CellCount are given no setter.
  BindClass<AutoScrollWindow>(state, "AutoScrollWindow")
      .Method<&AutoScrollWindow::AddEssentialComponent>("AddEssentialComponent")
      .Method<&AutoScrollWindow::resizeChildren>("resizeChildren")
      .Method<&AutoScrollWindow::AddChild>("AddChild")
      .Method<&AutoScrollWindow::MoveToIndex>("MoveToIndex")
      .Method<&AutoScrollWindow::EnsureListCanAdjust>("EnsureListCanAdjust")
      .Method<&AutoScrollWindow::ContentIsLongerThanRect>("ContentIsLongerThanRect")
      .Method<&AutoScrollWindow::GetBoundaryState>("GetBoundaryState")
      .Method<&AutoScrollWindow::CalcCorrectDeltaPos>("CalcCorrectDeltaPos")
      .Method<&AutoScrollWindow::OnBeginDrag>("OnBeginDrag")
      .Method<&AutoScrollWindow::OnDrag>("OnDrag")
      .Method<&AutoScrollWindow::OnEndDrag>("OnEndDrag")
      .Property<&GetOnIndexChange, &SetOnIndexChange>("OnIndexChange", "field")
      .Field<&AutoScrollWindow::OnIndexChangeLua>("OnIndexChangeLua")
      .Property<&AutoScrollWindow::CurrentIndex>("CurrentIndex")
      .Property<&AutoScrollWindow::CellCount>("CellCount");

  BindClass<InfiniteScroller>(state, "InfiniteScroller")
      .Method<&InfiniteScroller::RegCallback>("RegCallback")
      .Method<&InfiniteScroller::UnRegCallback>("UnRegCallback")
      .Method<&InfiniteScroller::GetScrollRect>("GetScrollRect")
      .Method<&InfiniteScroller::OnBeginDrag>("OnBeginDrag")
      .Method<&InfiniteScroller::OnEndDrag>("OnEndDrag");

  BindClass<ScrollRectDragListener>(state, "ScrollRectDragListener")
      .Method<&ScrollRectDragListener::AddOnEndDragListener>("AddOnEndDragListener")
      .Method<&ScrollRectDragListener::RemoveOnEndDragListener>("RemoveOnEndDragListener")
      .Method<&ScrollRectDragListener::OnBeginDrag>("OnBeginDrag")
      .Method<&ScrollRectDragListener::OnEndDrag>("OnEndDrag");

  BindClass<ScrollReuse>(state, "ScrollReuse")
      .Extension<&SetChildItem>("SetChildItem")
      .Method<&ScrollReuse::ClearChildItem>("ClearChildItem");
}
