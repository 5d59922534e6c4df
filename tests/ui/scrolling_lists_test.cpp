// The scrolling lists on the UI event system, frame by frame on the virtual clock; pointer
// drags come from the engine's input injection or, where exact offsets matter, straight from
// the drag handlers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/scene_object.h"
#include "platform/input/input.h"
#include "platform/input/ui_event_system.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/mask.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "ui/auto_scroll_window.h"
#include "ui/infinite_scroller.h"
#include "ui/scroll_rect_drag_listener.h"
#include "ui/scroll_reuse.h"
#include "ui/unlimit_scroll.h"
#include "ui_fixture.h"

namespace {

using engine::PointerEventData;
using engine::RectTransform;
using engine::SceneObject;
using engine::Vector2;
using ::testing::ElementsAre;

class ListsFixture : public ui_testing::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    engine->screen().SetSize(1000, 1000);
    SceneObject& o = engine->CreateObject("Canvas");
    o.AddComponent<RectTransform>();
    o.AddComponent<engine::Canvas>().FitToScreen();
    canvas = &o;
    engine->Service<engine::UiEventSystem>();
  }
  SceneObject& Rect(const std::string& name, Vector2 centre, Vector2 size, SceneObject* parent) {
    SceneObject& o = engine->CreateObject(name, &parent->transform());
    o.AddComponent<RectTransform>().sizeDelta = size;
    o.transform().SetPosition({centre.x, centre.y, 0});
    return o;
  }
  engine::Input& input() { return engine->Service<engine::Input>(); }
  void Frame() { engine->Step(kDt); }

  SceneObject* canvas = nullptr;
};

// A 300 x 100 horizontal carousel centred on the screen with five 100 x 100 cells 10 apart:
// step 110, cells at 0, 110, 220, 330 and 440 from the window's centre.
class AutoScrollWindowTest : public ListsFixture {
 protected:
  void SetUp() override {
    ListsFixture::SetUp();
    SceneObject& w = Rect("Carousel", {500, 500}, {300, 100}, canvas);
    window = &w.AddComponent<AutoScrollWindow>();
    window->CellSize = {100, 100};
    window->Spacing = {10, 0};
    window->MoveAxis = Axis::Horizontal;
    window->OnIndexChange = [this](int i) { reports.push_back(i); };
  }
  void AddCells(int count) {
    for (int i = 0; i < count; ++i) {
      SceneObject& cell = engine->CreateObject("Cell" + std::to_string(i));
      auto& rect = cell.AddComponent<RectTransform>();
      rect.sizeDelta = {100, 100};
      cell.AddComponent<engine::Image>();
      window->AddChild(&rect);
    }
  }
  float X(int sibling) const { return window->transform().GetChild(sibling)->localPosition().x; }
  // The position of the cell added i-th, wherever wrapping has put it in the order.
  float CellX(int i) const {
    return window->transform().Find("Cell" + std::to_string(i))->localPosition().x;
  }
  std::string Order() const {
    std::string names;
    for (int i = 0; i < window->CellCount(); ++i) {
      names += window->transform().GetChild(i)->sceneObject().name().back();
    }
    return names;
  }
  // A drag straight through the handlers: from the window's centre, `dx` to the side.
  void DragBy(float dx) {
    PointerEventData data;
    data.position = {500, 500};
    window->OnBeginDrag(data);
    data.position = {500 + dx, 500};
    window->OnDrag(data);
    window->OnEndDrag(data);
  }

  AutoScrollWindow* window = nullptr;
  std::vector<int> reports;
};

TEST_F(AutoScrollWindowTest, GetsItsMaskAndImageAndLaysCellsOutAlongTheAxis) {
  ASSERT_NE(window->sceneObject().GetComponent<engine::Mask>(), nullptr);
  EXPECT_FALSE(window->sceneObject().GetComponent<engine::Mask>()->showMaskGraphic);
  EXPECT_NE(window->sceneObject().GetComponent<engine::Image>(), nullptr);
  window->AddChild(nullptr);
  AddCells(5);
  EXPECT_EQ(window->CellCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(X(i), 110.0f * i) << i;
  window->transform().GetChild(3)->SetLocalPosition({7, 8, 0});
  window->MoveAxis = Axis::Vertical;
  window->CellSize = {100, 50};
  window->resizeChildren();
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(window->transform().GetChild(i)->localPosition().y, 50.0f * i) << i;
    EXPECT_FLOAT_EQ(X(i), 0) << i;
    EXPECT_EQ(
        window->transform().GetChild(i)->sceneObject().GetComponent<RectTransform>()->sizeDelta,
        (Vector2{100, 50}));
  }
}

TEST_F(AutoScrollWindowTest, CellsThatFitNeitherWrapNorSnapNorAdvanceNorReport) {
  AddCells(2);  // 210 long in a 300 window
  window->AutoLoop = true;
  EXPECT_FALSE(window->ContentIsLongerThanRect());
  DragBy(-80);  // refused: the cached length check says the cells fit
  window->MoveToIndex(1);
  Frames(40);
  EXPECT_FLOAT_EQ(X(0), 0);
  EXPECT_FLOAT_EQ(X(1), 110);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(window->CurrentIndex(), 0);
}

TEST_F(AutoScrollWindowTest, TheIndexFollowsTheHeaderAndIsReportedOnceWhenItChanges) {
  AddCells(5);
  Frame();  // fills the length cache
  // The header's left edge is inside the window, so the last cell has come round before it.
  EXPECT_EQ(Order(), "40123");
  EXPECT_FLOAT_EQ(X(0), -110);
  EXPECT_EQ(window->CurrentIndex(), 0);
  DragBy(-220);
  EXPECT_FLOAT_EQ(CellX(0), -220);  // b = -220 / 109, truncated: -2
  Frames(15);
  EXPECT_EQ(window->CurrentIndex(), 2);
  EXPECT_THAT(reports, ElementsAre(2));
}

TEST_F(AutoScrollWindowTest, AReleaseBetweenCellsSnapsTheNearestInTweenStepCountEqualSteps) {
  AddCells(5);
  Frame();
  DragBy(-160);  // cells 4, 0, 1, 2, 3 at -270, -160, -50, 60, 170: cell 1 is nearest
  EXPECT_EQ(window->CalcCorrectDeltaPos(), (Vector2{-50, 0}));
  ASSERT_TRUE(window->normalizing());
  for (int k = 1; k <= 10; ++k) {
    Frame();
    EXPECT_NEAR(CellX(1), -50 + 5.0f * k, 1e-3) << k;
  }
  EXPECT_TRUE(window->normalizing());  // the frame after the last step ends the snap
  Frame();
  EXPECT_FALSE(window->normalizing());
  EXPECT_NEAR(CellX(1), 0, 1e-3);
  EXPECT_EQ(window->CurrentIndex(), 1);

  // Refused while a snap runs, and for the current index.
  window->MoveToIndex(3);
  window->MoveToIndex(1);
  EXPECT_TRUE(window->normalizing());
  const float before = CellX(0);
  window->MoveToIndex(4);  // during the snap: ignored
  Frames(11);
  EXPECT_NEAR(CellX(0), before - 220, 1e-3);
  EXPECT_EQ(window->CurrentIndex(), 3);
  window->MoveToIndex(3);
  EXPECT_FALSE(window->normalizing());
  EXPECT_THAT(reports, ElementsAre(1, 2, 3));  // on the way from 1 to 3 it passes 2
}

TEST_F(AutoScrollWindowTest, CellsLeavingOneEndComeBackAtTheOther) {
  AddCells(5);
  Frame();
  ASSERT_EQ(Order(), "40123");
  PointerEventData data;
  data.position = {500, 500};
  window->OnBeginDrag(data);
  // Cells 4, 0, 1, 2, 3 at -470 ... -30: the last one's right edge (20) is inside the window,
  // so the first comes round after it, one cell per frame.
  data.position = {140, 500};
  window->OnDrag(data);
  Frame();
  EXPECT_EQ(Order(), "01234");
  EXPECT_FLOAT_EQ(CellX(4), 80);
  data.position = {900, 500};  // far the other way: a gap before the first cell
  window->OnDrag(data);
  Frame();
  EXPECT_EQ(Order(), "40123");
  EXPECT_FLOAT_EQ(CellX(4), 290);
  window->OnEndDrag(data);
}

TEST_F(AutoScrollWindowTest, AutoLoopAdvancesEveryLoopSpaceSeconds) {
  AddCells(5);
  window->AutoLoop = true;
  window->LoopSpace = 1;
  Frames(8);  // one second: not yet more than LoopSpace
  EXPECT_FALSE(window->normalizing());
  Frame();
  EXPECT_TRUE(window->normalizing());
  Frames(11);
  EXPECT_EQ(window->CurrentIndex(), 1);
  window->LoopDir = -1;
  Frames(20);
  EXPECT_EQ(window->CurrentIndex(), 0);
  EXPECT_THAT(reports, ElementsAre(1, 0));
}

TEST_F(AutoScrollWindowTest, APointerDragThroughTheEventSystemMovesTheCellsAlongTheAxisOnly) {
  AddCells(5);
  Frame();
  input().PressAt({500, 500});
  Frame();
  input().InjectPointerMove({450, 520});  // past the threshold: the drag begins here
  Frame();
  input().InjectPointerMove({340, 560});
  Frame();
  EXPECT_TRUE(window->dragging());
  EXPECT_NEAR(CellX(0), -110, 1e-3);
  EXPECT_FLOAT_EQ(window->transform().GetChild(0)->localPosition().y, 0);
  input().ReleaseAt({340, 560});
  Frames(12);
  EXPECT_FALSE(window->dragging());
  EXPECT_EQ(window->CurrentIndex(), 1);

  // Only the left button drags.
  input().PressAt({500, 500}, 1);
  Frame();
  input().InjectPointerMove({300, 500});
  Frame();
  EXPECT_FALSE(window->dragging());
  input().ReleaseAt({300, 500}, 1);
  Frame();
}

// A 600 x 400 scroll view over a wider content, for the listeners that forward its events.
class ScrollViewFixture : public ListsFixture {
 protected:
  void SetUp() override {
    ListsFixture::SetUp();
    view = &Rect("View", {500, 500}, {600, 400}, canvas);
    view->AddComponent<engine::Image>();
  }
  template <class S>
  S& MakeScroll() {
    auto& s = view->AddComponent<S>();
    SceneObject& content = Rect("Content", {500, 500}, {1800, 400}, view);
    content.AddComponent<engine::Image>();
    s.content = content.template GetComponent<RectTransform>();
    s.vertical = false;
    return s;
  }
  void DragAcross(float from, float to) {
    input().PressAt({from, 500});
    Frame();
    input().InjectPointerMove({(from + to) / 2, 500});
    Frame();
    input().ReleaseAt({to, 500});
    Frame();
  }
  SceneObject* view = nullptr;
};

TEST_F(ScrollViewFixture, ScrollRectDragListenerTellsWhetherTheDragEndedNearerTheLeftEdge) {
  auto& listener = MakeScroll<ScrollRectDragListener>();
  struct Case {
    float from, to;
    bool flag;
  };
  for (const Case c : {Case{300, 100, true}, Case{300, 500, false}, Case{700, 250, true}}) {
    DragAcross(c.from, c.to);
    EXPECT_FLOAT_EQ(listener.pressX(), c.from);
    EXPECT_EQ(listener.lastDragFlag(), c.flag) << c.from << " -> " << c.to;
    EXPECT_FALSE(listener.dragging());  // the scroll rect's own drag handling ran
  }
}

TEST_F(ScrollViewFixture, InfiniteScrollerWithoutCallbacksLogsEachMissingOne) {
  MakeScroll<engine::ScrollRect>();
  auto& scroller = view->AddComponent<InfiniteScroller>();
  ASSERT_EQ(scroller.GetScrollRect(), view->GetComponent<engine::ScrollRect>());
  DragAcross(500, 300);
  EXPECT_EQ(Count("InfiniteScroll.callbackBeginDrag 回调方法为空", engine::LogLevel::Error), 1);
  EXPECT_EQ(Count("InfiniteScroll.callbackEndDrag 回调方法为空", engine::LogLevel::Error), 1);
  EXPECT_GE(Count("InfiniteScroll.callbackChange 回调方法为空", engine::LogLevel::Error), 1);

  // Destroyed: the scroll rect keeps no value-change listener.
  engine->Destroy(scroller);
  Frame();
  EXPECT_EQ(view->GetComponent<engine::ScrollRect>()->onValueChanged.listenerCount(), 0u);
}

TEST_F(ListsFixture, ScrollReuseKeepsOnlyTheRowsNearTheViewActive) {
  SceneObject& list = Rect("List", {500, 500}, {400, 400}, canvas);
  auto& scroll = list.AddComponent<engine::ScrollRect>();
  SceneObject& content = Rect("Content", {500, 500}, {400, 100}, &list);
  scroll.content = content.GetComponent<RectTransform>();
  auto& reuse = list.AddComponent<ScrollReuse>();
  reuse.m_Rect = content.GetComponent<RectTransform>();
  std::vector<SceneObject*> rows;
  for (int i = 0; i < 12; ++i) rows.push_back(&engine->CreateObject("Row", &content.transform()));
  reuse.SetChildItem(rows);
  EXPECT_FLOAT_EQ(content.GetComponent<RectTransform>()->sizeDelta.y, 16 + 134.7f * 12);
  EXPECT_FLOAT_EQ(content.GetComponent<RectTransform>()->sizeDelta.x, 400);
  std::vector<SceneObject*> more;
  for (int i = 0; i < 8; ++i) more.push_back(&engine->CreateObject("Row", &content.transform()));
  reuse.SetChildItem(more);  // the earlier rows stay: 20 in all
  ASSERT_EQ(reuse.rowCount(), 20u);
  rows.insert(rows.end(), more.begin(), more.end());
  rows[2]->SetActive(false);

  content.transform().SetLocalPosition({0, 404.1f, 0});  // first = 3
  scroll.onValueChanged.Invoke(scroll.normalizedPosition());
  std::string states;
  for (SceneObject* r : rows) states += r->activeSelf() ? 'A' : '-';
  EXPECT_EQ(states, "---AAAAAAA----------");
  rows[2]->SetActive(true);
  scroll.onValueChanged.Invoke(scroll.normalizedPosition());
  EXPECT_TRUE(rows[2]->activeSelf());  // row first - 1 keeps whatever state it had

  reuse.ClearChildItem();
  EXPECT_EQ(reuse.rowCount(), 0u);
  EXPECT_EQ(content.transform().childCount(), 20);  // the objects are untouched
}

TEST_F(ListsFixture, UnlimitScrollRecyclesItsRowsWithinTheList) {
  SceneObject& list = Rect("List", {500, 500}, {400, 300}, canvas);
  auto& scroll = list.AddComponent<engine::ScrollRect>();
  SceneObject& content = Rect("Content", {500, 650}, {400, 100}, &list);
  auto& contentRect = *content.GetComponent<RectTransform>();
  scroll.content = &contentRect;
  SceneObject& templ = engine->CreateObject("Template", &content.transform());
  templ.AddComponent<RectTransform>();
  templ.SetActive(false);
  auto& unlimit = list.AddComponent<UnlimitScroll>();
  unlimit.m_Content = &contentRect;
  Frame();  // starts

  const float pitch = 34.2f + 5.0f;
  const float height = 10 + pitch * 20;
  EXPECT_FLOAT_EQ(contentRect.sizeDelta.y, height);
  auto ys = [&] {
    std::vector<float> out;
    for (SceneObject* r : unlimit.rows()) out.push_back(r->transform().localPosition().y);
    return out;
  };
  ASSERT_EQ(unlimit.rows().size(), 7u);
  EXPECT_EQ(unlimit.rows()[0]->name(), "item0");
  EXPECT_TRUE(unlimit.rows()[6]->activeSelf());
  EXPECT_FLOAT_EQ(ys()[6], -10 - pitch * 6);

  auto scrollTo = [&](float y) {
    contentRect.SetAnchoredPosition({contentRect.anchoredPosition().x, y});
    scroll.onValueChanged.Invoke(scroll.normalizedPosition());
  };
  scrollTo(pitch * 3 + 1);
  EXPECT_EQ(unlimit.coveredIndex(), 3);
  EXPECT_EQ(unlimit.rows().front()->name(), "item3");
  EXPECT_FLOAT_EQ(ys().back(), -10 - pitch * 9);

  scrollTo(100000);  // far past the last row
  EXPECT_EQ(unlimit.coveredIndex(), 13);
  for (float y : ys()) EXPECT_LT(std::fabs(y), height - 0.1f);
  EXPECT_FLOAT_EQ(ys().back(), -10 - pitch * 19);

  scrollTo(-pitch * 0.5f);  // target -1: nothing moves
  EXPECT_EQ(unlimit.coveredIndex(), 13);
  scrollTo(0);
  EXPECT_EQ(unlimit.coveredIndex(), 0);
  std::vector<float> expected;
  for (int i = 0; i < 7; ++i) expected.push_back(-10 - pitch * i);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(ys()[i], expected[i], 1e-3) << i;
}

}  // namespace
