// The scrolling lists as game scripts use them: Lua callbacks registered on the lists, driven
// by pointer drags injected into the engine's input, frame by frame on the virtual clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/input/ui_event_system.h"
#include "platform/script/script_error_log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "shell_lua_fixture.h"
#include "ui/auto_scroll_window.h"
#include "ui/infinite_scroller.h"
#include "ui/scroll_rect_drag_listener.h"
#include "ui/scroll_reuse.h"

namespace {

using engine::RectTransform;
using engine::SceneObject;
using engine::Vector2;
using ::testing::HasSubstr;

class ScrollingListBindingsTest : public engine::testing::ShellLuaFixture {
 protected:
  void SetUp() override {
    ShellLuaFixture::SetUp();
    engine->screen().SetSize(1000, 1000);
    SceneObject& o = engine->CreateObject("Canvas");
    o.AddComponent<RectTransform>();
    o.AddComponent<engine::Canvas>().FitToScreen();
    canvas = &o;
    engine->Service<engine::UiEventSystem>();
  }
  SceneObject& Rect(const std::string& name, Vector2 centre, Vector2 size, SceneObject& parent) {
    SceneObject& o = engine->CreateObject(name, &parent.transform());
    o.AddComponent<RectTransform>().sizeDelta = size;
    o.transform().SetPosition({centre.x, centre.y, 0});
    o.AddComponent<engine::Image>();
    return o;
  }
  // A horizontal scroll view of 600 x 400 over an 1800-wide content, with S on the view.
  template <class S>
  S& ScrollView() {
    SceneObject& view = Rect("View", {500, 500}, {600, 400}, *canvas);
    auto& scroll = view.AddComponent<S>();
    scroll.content = Rect("Content", {500, 500}, {1800, 400}, view).GetComponent<RectTransform>();
    scroll.vertical = false;
    scroll.inertia = false;
    return scroll;
  }
  void Drag(float from, float to) {
    auto& input = engine->Service<engine::Input>();
    input.PressAt({from, 500});
    engine->Step(0.02);
    input.InjectPointerMove({to, 500});
    engine->Step(0.02);
    input.ReleaseAt({to, 500});
    engine->Step(0.02);
  }

  void SetComponent(const std::string& name, engine::Component& c) {
    SetGlobal(name, engine::Value(&c));
  }

  SceneObject* canvas = nullptr;
};

TEST_F(ScrollingListBindingsTest, InfiniteScrollerHandsTheScrolledDistanceToTheScriptCallbacks) {
  SetComponent("scroller",
               ScrollView<engine::ScrollRect>().sceneObject().AddComponent<InfiniteScroller>());
  Run(R"(
    calls = {}
    scroller:RegCallback(
        function(x) calls[#calls + 1] = "change " .. x end,
        function(x) calls[#calls + 1] = "end " .. x end,
        function(x) calls[#calls + 1] = "begin " .. x end)
    assert(scroller:GetScrollRect() ~= nil)
  )");
  Drag(500, 300);  // the content goes 200 to the left
  Run(R"(
    assert(calls[1] == "begin 0", calls[1])
    assert(calls[2] == "change 200", calls[2])
    assert(calls[#calls] == "end 200", calls[#calls])
    scroller:UnRegCallback()
  )");
  Drag(300, 400);
  EXPECT_THAT(errors,
              ::testing::Contains(HasSubstr("InfiniteScroll.callbackBeginDrag 回调方法为空")));
}

TEST_F(ScrollingListBindingsTest, AFailingDragListenerIsLoggedWithItsTracebackAndTheOthersRun) {
  std::vector<std::string> traces;
  engine->log().AddReceiver(
      [&](const std::string&, const std::string& trace, engine::LogLevel level) {
        if (level == engine::LogLevel::Error) traces.push_back(trace);
      });
  SetComponent("list", ScrollView<ScrollRectDragListener>());
  Run(R"(
    flags = {}
    function broken(flag) error("list broke") end
    function keep(flag) flags[#flags + 1] = tostring(flag) end
    function dropped(flag) flags[#flags + 1] = "dropped" end
    list:AddOnEndDragListener(broken)
    list:AddOnEndDragListener(keep)
    list:AddOnEndDragListener(dropped)
    list:RemoveOnEndDragListener(dropped)
  )");
  Drag(300, 100);
  // The same error again within a second is counted rather than logged.
  engine->Step(engine::ScriptErrorLog::kInterval);
  Drag(300, 500);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_THAT(errors[0], HasSubstr("list broke"));
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_THAT(traces[0], HasSubstr("stack traceback"));
  EXPECT_THAT(traces[0], HasSubstr("test:3"));  // the line of the failing function
  Run(R"(assert(table.concat(flags, ",") == "true,false", table.concat(flags, ",")))");
}

TEST_F(ScrollingListBindingsTest, TheCarouselReportsItsIndexToBothCallbacksInOrder) {
  SceneObject& w = Rect("Carousel", {500, 500}, {300, 100}, *canvas);
  auto& window = w.AddComponent<AutoScrollWindow>();
  SetComponent("window", window);
  for (int i = 0; i < 5; ++i) Rect("Cell" + std::to_string(i), {0, 0}, {100, 100}, *canvas);
  Run(R"(
    order = {}
    window.MoveAxis = Axis.Horizontal
    window.CellSize = {x = 100, y = 100}
    window.Spacing = {x = 10, y = 0}
    window.OnIndexChange = function(i) order[#order + 1] = "action " .. i end
    window.OnIndexChangeLua = function(i) order[#order + 1] = "lua " .. i end
    assert(type(window.OnIndexChangeLua) == "function")
    assert(type(window.OnIndexChange) == "function")
    for i = 0, 4 do
      window:AddChild(SceneObject.Find("Canvas/Cell" .. i):GetComponent("RectTransform"))
    end
    assert(window.CellCount == 5)
    assert(Axis.Vertical == 0 and Axis.Horizontal == 1)
  )");
  engine->Step(0.02);
  Run("window:MoveToIndex(1)");
  for (int i = 0; i < 12; ++i) engine->Step(0.02);
  Run(R"(
    assert(window.CurrentIndex == 1, window.CurrentIndex)
    assert(table.concat(order, ",") == "action 1,lua 1", table.concat(order, ","))
    local data = PointerEventData.New()
    data.position = {x = 500, y = 500}
    window:OnBeginDrag(data)
    data.position = {x = 390, y = 500}
    window:OnDrag(data)
    window:OnEndDrag(data)
  )");
  for (int i = 0; i < 12; ++i) engine->Step(0.02);
  EXPECT_EQ(window.CurrentIndex(), 2);
}

TEST_F(ScrollingListBindingsTest, ScrollReuseTakesATableOfRowObjects) {
  SceneObject& list = Rect("List", {500, 500}, {400, 400}, *canvas);
  list.AddComponent<engine::ScrollRect>();
  auto& reuse = list.AddComponent<ScrollReuse>();
  SceneObject& content = Rect("Content", {500, 500}, {400, 100}, list);
  reuse.m_Rect = content.GetComponent<RectTransform>();
  Rect("A", {0, 0}, {10, 10}, content);
  Rect("B", {0, 0}, {10, 10}, content);
  SetComponent("reuse", reuse);
  Run(R"(
    local a = SceneObject.Find("Canvas/List/Content/A")
    local b = SceneObject.Find("Canvas/List/Content/B")
    reuse:SetChildItem({a, b.transform})
    assert(reuse.m_ItemPosY > 134 and reuse.m_ItemPosY < 135)
  )");
  EXPECT_EQ(reuse.rowCount(), 2u);
  EXPECT_FLOAT_EQ(content.GetComponent<RectTransform>()->sizeDelta.y, 16 + 134.7f * 2);
  Run("reuse:ClearChildItem()");
  EXPECT_EQ(reuse.rowCount(), 0u);
}

}  // namespace
