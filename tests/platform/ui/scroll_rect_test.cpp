/*
 * Drives a scroll view by pointer drags and by direct position changes, then checks where the
 * content ends up and which events were raised. The fixture builds the canvas, view and content
 * and records each notification, so tests compare both the final place and the sequence of calls.
 * A drag goes through BeginDrag, Drag and EndDrag in that order. Normalized positions run against
 * the content's movement: 0 shows the left or bottom edge, 1 the right or top.
 */
#include "platform/ui/scroll_rect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "platform/platform_classes.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

bool Near(Vector2 a, Vector2 b) {
  return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f;
}

// A 200 x 200 view in the middle of a 1000 x 1000 screen, showing a 400 x 600 content that starts
// centred: normalizedPosition (0.5, 0.5), and the content can move 100 each way horizontally and
// 200 vertically.
class ScrollRectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPlatformClasses(engine->classes());
    ASSERT_TRUE(engine->screen().SetSize(1000, 1000));
    SceneObject& canvas = engine->CreateObject("Canvas");
    canvas.AddComponent<RectTransform>();
    canvas_ = &canvas.AddComponent<Canvas>();
    SceneObject& viewObject = engine->CreateObject("List", &canvas.transform());
    viewObject.AddComponent<RectTransform>().sizeDelta = {200, 200};
    scroll = &viewObject.AddComponent<ScrollRect>();
    content =
        &engine->CreateObject("Content", &viewObject.transform()).AddComponent<RectTransform>();
    content->sizeDelta = {400, 600};
    scroll->content = content;
    // Listeners are added after the view and content are put together, so the records start empty
    // for the test.
    scroll->onValueChanged.AddListener([this](Vector2 p) { positions.push_back(p); });
    scroll->onBeginDrag.AddListener([this](Vector2) { dragEvents.push_back("begin"); });
    scroll->onDrag.AddListener([this](Vector2) { dragEvents.push_back("drag"); });
    scroll->onEndDrag.AddListener([this](Vector2) { dragEvents.push_back("end"); });
  }
  TestEngine engine;
  // These pointers refer to components kept by the engine and are filled in by SetUp.
  Canvas* canvas_ = nullptr;
  ScrollRect* scroll = nullptr;
  RectTransform* content = nullptr;
  std::vector<Vector2> positions;
  std::vector<std::string> dragEvents;
};

struct DragCase {
  const char* name;
  bool horizontal, vertical, clamped;
  Vector2 pointerMove;
  Vector2 contentMove;
  Vector2 normalized;
};

class ScrollDrags : public ScrollRectTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(ScrollDrags, ContentFollowsThePointerAlongEnabledAxes) {
  const DragCase& c = GetParam();
  scroll->horizontal = c.horizontal;
  scroll->vertical = c.vertical;
  scroll->clamped = c.clamped;
  const Vector2 start{500, 500};
  scroll->BeginDrag(start);
  // The move is split in two to show that the steps add up to the whole move and are not applied
  // twice.
  scroll->Drag(start + c.pointerMove * 0.5f);
  scroll->Drag(start + c.pointerMove);
  scroll->EndDrag(start + c.pointerMove);
  EXPECT_TRUE(Near(content->anchoredPosition(), c.contentMove))
      << content->anchoredPosition().x << ", " << content->anchoredPosition().y;
  EXPECT_TRUE(Near(scroll->normalizedPosition(), c.normalized));
  // Drag events follow the pointer, not the content: they are raised even when both axes are off
  // and nothing moves.
  EXPECT_THAT(dragEvents, ::testing::ElementsAre("begin", "drag", "drag", "end"));
  EXPECT_FALSE(scroll->dragging());
  // Without movement there must be no value change either, which covers the Neither case.
  if (c.contentMove == Vector2::zero()) {
    EXPECT_TRUE(positions.empty());
  } else {
    ASSERT_FALSE(positions.empty());
    EXPECT_TRUE(Near(positions.back(), c.normalized));
  }
}

// Hidden content is 400 - 200 = 200 wide and 600 - 200 = 400 high, and normalized is 0.5 - move /
// hidden. Moving by (40, -60) gives 0.5 - 0.2 = 0.3 and 0.5 + 0.15 = 0.65. Unclamped x gives 0.5 -
// 500 / 200 = -2, since the range holds only while clamping is on.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrollDrags,
    ::testing::Values(
        DragCase{"Both", true, true, true, {40, -60}, {40, -60}, {0.3f, 0.65f}},
        DragCase{"HorizontalOnly", true, false, true, {40, -60}, {40, 0}, {0.3f, 0.5f}},
        DragCase{"VerticalOnly", false, true, true, {40, -60}, {0, -60}, {0.5f, 0.65f}},
        DragCase{"Neither", false, false, true, {40, -60}, {0, 0}, {0.5f, 0.5f}},
        DragCase{"ClampedAtEdges", true, true, true, {500, -500}, {100, -200}, {0, 1}},
        DragCase{"Unclamped", true, true, false, {500, 0}, {500, 0}, {-2, 0.5f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollRectTest, SettingTheNormalizedPositionMovesTheContentAndNotifiesOnChange) {
  EXPECT_TRUE(Near(scroll->normalizedPosition(), {0.5f, 0.5f}));
  scroll->SetNormalizedPosition({0, 1});  // left edge and top edge showing
  EXPECT_TRUE(Near(content->anchoredPosition(), {100, -200}));
  scroll->SetNormalizedPosition({0, 1});
  scroll->SetNormalizedPosition({-5, 7});  // clamped: the same place
  scroll->SetVerticalNormalizedPosition(0.25f);
  scroll->SetHorizontalNormalizedPosition(1);
  // Five calls but three notifications: the repeated and the clamped one end where the content
  // already was. The single-axis setters keep the other coordinate.
  ASSERT_EQ(positions.size(), 3u);
  EXPECT_TRUE(Near(positions[0], {0, 1}));
  EXPECT_TRUE(Near(positions[1], {0, 0.25f}));
  EXPECT_TRUE(Near(positions[2], {1, 0.25f}));
  // Position is (0.5 - normalized) * hidden: -0.5 * 200 = -100 and 0.25 * 400 = 100.
  EXPECT_TRUE(Near(content->anchoredPosition(), {-100, 100}));
}

TEST_F(ScrollRectTest, AxesWhereTheContentFitsDoNotScroll) {
  // 150 is narrower than the 200 wide view, so there is nothing to scroll horizontally; vertically
  // 400 stays hidden.
  content->sizeDelta = {150, 600};
  scroll->SetNormalizedPosition({1, 0});
  // The requested x of 1 is dropped and reads back as 0, while the content keeps its x of 0.
  EXPECT_TRUE(Near(scroll->normalizedPosition(), {0, 0}));
  EXPECT_TRUE(Near(content->anchoredPosition(), {0, 200}));
  scroll->BeginDrag({500, 500});
  // A purely horizontal drag, so any movement would come from the axis that must stay still.
  scroll->Drag({600, 500});
  EXPECT_TRUE(Near(content->anchoredPosition(), {0, 200}));
}

TEST_F(ScrollRectTest, DragsWithoutABeginOrOnADisabledScrollRectAreIgnored) {
  scroll->Drag({600, 600});
  scroll->EndDrag({600, 600});
  scroll->SetEnabled(false);
  // Refused while disabled, so no drag is open and the Drag after it is ignored as well.
  scroll->BeginDrag({500, 500});
  scroll->Drag({600, 600});
  EXPECT_TRUE(dragEvents.empty());
  EXPECT_EQ(content->anchoredPosition(), Vector2::zero());

  scroll->SetEnabled(true);
  scroll->BeginDrag({500, 500});
  scroll->SetEnabled(false);  // ends the drag
  scroll->Drag({600, 600});
  // Disabling ends the drag silently: no "end" is recorded, so listeners cannot count on onEndDrag
  // for each onBeginDrag.
  EXPECT_THAT(dragEvents, ::testing::ElementsAre("begin"));
  EXPECT_FALSE(scroll->dragging());
}

TEST_F(ScrollRectTest, PointerMovesAreTakenInCanvasUnits) {
  canvas_->SetScaleFactor(2.0f);  // one view unit is two pixels
  scroll->BeginDrag({500, 500});
  scroll->Drag({540, 500});
  // 40 pixels / 2 = 20 units, which keeps the content under the pointer at this scale.
  EXPECT_TRUE(Near(content->anchoredPosition(), {20, 0}));
}

}  // namespace
}  // namespace engine::testing
