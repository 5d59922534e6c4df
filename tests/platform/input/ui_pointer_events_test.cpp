// The pointer events of the UI event system, frame by frame on the virtual clock, with the
// engine's input injection standing in for the devices.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/input/input.h"
#include "platform/input/ui_event_system.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/input_field.h"
#include "platform/ui/mask.h"
#include "platform/ui/pointer_handlers.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Writes every pointer event it takes as "<object>:<event>" into a shared list.
class Recorder : public Component,
                 public PointerEnterHandler,
                 public PointerExitHandler,
                 public PointerDownHandler,
                 public PointerUpHandler,
                 public PointerClickHandler,
                 public BeginDragHandler,
                 public DragHandler,
                 public EndDragHandler,
                 public ScrollHandler {
 public:
  // Not owned. While it is null the recorder takes events without writing them down.
  std::vector<std::string>* log = nullptr;
  bool throwOnClick = false;

  void OnPointerEnter(PointerEventData&) override { Add("enter"); }
  void OnPointerExit(PointerEventData&) override { Add("exit"); }
  void OnPointerDown(PointerEventData&) override { Add("down"); }
  void OnPointerUp(PointerEventData&) override { Add("up"); }
  void OnPointerClick(PointerEventData&) override {
    // Written before the throw, so that a failing click still shows in the list.
    Add("click");
    if (throwOnClick) throw std::runtime_error("boom");
  }
  void OnBeginDrag(PointerEventData&) override { Add("begin"); }
  void OnDrag(PointerEventData&) override { Add("drag"); }
  void OnEndDrag(PointerEventData&) override { Add("end"); }
  void OnScroll(PointerEventData& d) override {
    // The cast drops any fraction, so tests should inject whole wheel steps to get a readable
    // entry.
    Add("scroll " + std::to_string(static_cast<int>(d.scrollDelta.y)));
  }

 private:
  void Add(const std::string& what) {
    if (log != nullptr) log->push_back(sceneObject().name() + ":" + what);
  }
};

class UiPointerEventsTest : public ::testing::Test {
 protected:
  UiPointerEventsTest() {
    test_->screen().SetSize(1000, 1000);
    SceneObject& o = test_->CreateObject("Canvas");
    o.AddComponent<RectTransform>();
    canvas_ = &o.AddComponent<Canvas>();
    canvas_->FitToScreen();
    ui_ = &test_->Service<UiEventSystem>();
    input_ = &test_->Service<Input>();
    // Collects errors and exceptions, so a test can check what a failing handler reported; other
    // levels are left out.
    test_->log().AddReceiver([this](const std::string& message, const std::string&, LogLevel l) {
      if (l == LogLevel::Exception || l == LogLevel::Error) errors_.push_back(message);
    });
  }

  // An image of `size` centred at the screen point `centre`, under `parent` (the canvas when
  // null).
  SceneObject& Box(const std::string& name, Vector2 centre, Vector2 size,
                   SceneObject* parent = nullptr) {
    SceneObject& o =
        test_->CreateObject(name, parent != nullptr ? &parent->transform() : &canvas_->transform());
    o.AddComponent<RectTransform>().sizeDelta = size;
    // Sets the world position, so `centre` is a screen point for nested boxes too and does not
    // depend on where the parent lies.
    o.transform().SetPosition({centre.x, centre.y, 0});
    o.AddComponent<Image>();
    return o;
  }
  // Each call adds one more Recorder to the object, all writing to the same list in the order they
  // are called. The reference lets a test set throwOnClick.
  Recorder& Record(SceneObject& o) {
    auto& r = o.AddComponent<Recorder>();
    r.log = &events_;
    return r;
  }
  // One frame is 0.02 s, so 50 frames make a second and a move of 20 pixels per frame is 1000
  // pixels per second.
  void Frame() { test_->Step(0.02); }
  // Press, MoveTo and Release each inject one input and step one frame. To put two inputs into the
  // same frame, call input_ directly and then Frame().
  void Press(Vector2 p) {
    input_->PressAt(p);
    Frame();
  }
  void MoveTo(Vector2 p) {
    input_->InjectPointerMove(p);
    Frame();
  }
  void Release(Vector2 p) {
    input_->ReleaseAt(p);
    Frame();
  }

  TestEngine test_;
  Canvas* canvas_ = nullptr;
  UiEventSystem* ui_ = nullptr;
  Input* input_ = nullptr;
  std::vector<std::string> events_;
  std::vector<std::string> errors_;
};

TEST_F(UiPointerEventsTest, APressAndReleaseOnOneWidgetClicksItOnceAndHoverFollowsThePointer) {
  SceneObject& ok = Box("Ok", {500, 500}, {200, 100});
  Record(ok);
  Box("Label", {500, 500}, {100, 50}, &ok);  // a child graphic: events reach the parent

  MoveTo({100, 100});
  MoveTo({500, 500});
  Press({505, 500});
  Release({505, 502});  // a small move below the drag threshold
  MoveTo({900, 900});
  // Ok covers x 400 to 600 and y 450 to 550. The first move misses it, the second enters it, and
  // the release 2 pixels from the press still counts as a click. The label on top is hit first but
  // has no handler, so the events climb to Ok.
  EXPECT_THAT(events_, ElementsAre("Ok:enter", "Ok:down", "Ok:up", "Ok:click", "Ok:exit"));
}

TEST_F(UiPointerEventsTest, ClicksNeedTheReleaseOverTheSameWidget) {
  Record(Box("A", {200, 500}, {100, 100}));
  Record(Box("B", {800, 500}, {100, 100}));
  Press({200, 500});
  MoveTo({800, 500});
  Release({800, 500});
  // A keeps the press and the drag to the end, with its up coming before its drag end. B sees the
  // hover and nothing else: the press did not start there, so it gets neither up nor click.
  EXPECT_THAT(events_, ElementsAre("A:enter", "A:down", "A:exit", "B:enter", "A:begin", "A:drag",
                                   "A:up", "A:end"));
}

struct DragCase {
  const char* name;
  // Needs at least one entry, because the release happens at the last one.
  std::vector<Vector2> moves;
  std::vector<std::string> drags;  // A's drag events and everything B gets but hover
  int clicks;                      // A takes drags itself, so a drag released on it clicks too
};

class DragsBetweenWidgets : public UiPointerEventsTest,
                            public ::testing::WithParamInterface<DragCase> {};

// The drag threshold counts from the press: 10 pixels by default.
TEST_P(DragsBetweenWidgets, ADragStartedOnOneWidgetEndsOnItOnceWhereverItIsReleased) {
  const DragCase& c = GetParam();
  Record(Box("A", {200, 500}, {100, 100}));
  Record(Box("B", {800, 500}, {100, 100}));
  Press({200, 500});
  for (Vector2 m : c.moves) MoveTo(m);
  // Releasing at the last move adds no distance, so it cannot cause a further drag event that the
  // table would have to list.
  Release(c.moves.back());
  // One more frame, in which a repeated up, click or drag end would show.
  Frame();
  std::vector<std::string> drags;
  for (const std::string& e : events_) {
    const bool aDrag = e == "A:begin" || e == "A:drag" || e == "A:end";
    const bool bOther = e.rfind("B:", 0) == 0 && e != "B:enter" && e != "B:exit";
    if (aDrag || bOther) drags.push_back(e);
  }
  EXPECT_EQ(drags, c.drags);
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "A:up"), 1);
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "A:click"), c.clicks);
}

// The press is at x 200 and A ends at x 250. Moving to 209 is 9 pixels and stays a click; 211 is
// 11 pixels, so the same frame brings the begin and the first drag, and 230 the second. In the
// last case 500 lies over neither box and 800 is on B, so A gets no click.
INSTANTIATE_TEST_SUITE_P(Cases, DragsBetweenWidgets,
                         ::testing::Values(DragCase{"BelowThreshold", {{209, 500}}, {}, 1},
                                           DragCase{"PastThreshold",
                                                    {{211, 500}, {230, 500}},
                                                    {"A:begin", "A:drag", "A:drag", "A:end"},
                                                    1},
                                           DragCase{"OntoAnotherWidget",
                                                    {{500, 500}, {800, 500}},
                                                    {"A:begin", "A:drag", "A:drag", "A:end"},
                                                    0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiPointerEventsTest, AButtonInsideAScrolledListIsNotClickedByTheDrag) {
  SceneObject& view = Box("List", {500, 500}, {400, 400});
  auto& scroll = view.AddComponent<ScrollRect>();
  SceneObject& content = Box("Content", {500, 500}, {400, 1200}, &view);
  scroll.content = content.GetComponent<RectTransform>();
  scroll.horizontal = false;
  scroll.inertia = false;  // the content stays where the drag left it
  SceneObject& row = Box("Row", {500, 500}, {400, 100}, &content);
  auto& button = row.AddComponent<Button>();
  int clicks = 0;
  button.onClick.AddListener([&] { ++clicks; });

  Press({500, 500});
  MoveTo({500, 560});
  Release({500, 560});
  // The release is over the row, yet it is no click: the drag went to the ScrollRect above the
  // button and not to the pressed widget itself. Compare the PastThreshold case, where the widget
  // takes its own drag and is clicked.
  EXPECT_EQ(clicks, 0);
  // The content follows by the full 60 pixels, from 500 to 560, with the distance below the drag
  // threshold included.
  EXPECT_NEAR(content.transform().position().y, 560, 1e-3);
  // The row moved along with the content and now covers y 510 to 610, so the pointer at 560 is
  // still over it.
  EXPECT_EQ(button.currentSelectionState(), InteractiveWidget::SelectionState::Highlighted);

  Press({500, 560});
  Release({500, 560});
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiPointerEventsTest, MasksAndBlockingGroupsHideWhatIsUnderThem) {
  SceneObject& window = Box("Window", {500, 500}, {200, 200});
  // The mask shows x 400 to 600, while the child reaches from 100 to 900. The point 850 is
  // therefore on the child but cut off, and 550 is inside both.
  window.AddComponent<Mask>();
  SceneObject& inside = Box("Long", {500, 500}, {800, 100}, &window);
  Record(inside);
  Press({850, 500});  // on the long child, but outside the mask's rectangle
  Release({850, 500});
  EXPECT_THAT(events_, IsEmpty());
  EXPECT_FALSE(ui_->IsPointOverUi({850, 500}));
  Press({550, 500});
  Release({550, 500});
  EXPECT_THAT(events_, ElementsAre("Long:enter", "Long:down", "Long:up", "Long:click"));

  events_.clear();
  window.AddComponent<CanvasGroup>().blocksRaycasts = false;
  Frame();
  Press({550, 500});
  Release({550, 500});
  // The exit comes although the pointer has not moved: once the group lets rays through, the child
  // no longer counts as hit. The press and release that follow reach nobody.
  EXPECT_THAT(events_, ElementsAre("Long:exit"));
}

TEST_F(UiPointerEventsTest, GroupsAboveTheCanvasAndWorldCanvasesKeepTheirGraphicsFromBeingHit) {
  // A second canvas under a plain object that carries a blocking group.
  SceneObject& holder = test_->CreateObject("Holder");
  SceneObject& inner = test_->CreateObject("Popup", &holder.transform());
  inner.AddComponent<RectTransform>();
  auto& popupCanvas = inner.AddComponent<Canvas>();
  // The higher order puts the popup in front, so the dialog comes first in RaycastAll although the
  // box under it is hit as well.
  popupCanvas.sortingOrder = 5;
  popupCanvas.FitToScreen();
  Box("Dialog", {500, 500}, {100, 100}, &inner);
  SceneObject& under = Box("Under", {500, 500}, {300, 300});
  ASSERT_EQ(ui_->RaycastAll({500, 500}).front()->sceneObject().name(), "Dialog");
  auto& group = holder.AddComponent<CanvasGroup>();
  group.blocksRaycasts = false;
  // The group sits on an object without a canvas, above the popup's own, and still takes the
  // dialog out. No frame is stepped in between, so the raycast has to read the current state.
  ASSERT_EQ(ui_->RaycastAll({500, 500}).size(), 1u);
  EXPECT_EQ(&ui_->RaycastAll({500, 500}).front()->sceneObject(), &under);
  // Switched off first, so that the next result comes from the render mode alone: with neither in
  // force the dialog would be hit again.
  group.SetEnabled(false);
  popupCanvas.SetRenderMode(Canvas::RenderMode::WorldSpace);
  ASSERT_EQ(ui_->RaycastAll({500, 500}).size(), 1u);
  EXPECT_EQ(&ui_->RaycastAll({500, 500}).front()->sceneObject(), &under);
}

TEST_F(UiPointerEventsTest, AFailingHandlerIsLoggedAndTheOthersStillRun) {
  SceneObject& ok = Box("Ok", {500, 500}, {200, 100});
  Record(ok).throwOnClick = true;
  Record(ok);  // a second handler on the same object
  Press({500, 500});
  Release({500, 500});
  // Both recorders wrote their click, so the exception of one did not end the delivery to the
  // other. The log gets a single entry with the handler's name, the exception's text and the
  // object's path.
  EXPECT_EQ(std::count(events_.begin(), events_.end(), "Ok:click"), 2);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("OnPointerClick failed: boom"), std::string::npos) << errors_[0];
  EXPECT_NE(errors_[0].find("Canvas/Ok"), std::string::npos) << errors_[0];
}

TEST_F(UiPointerEventsTest, TouchesClickOnceEvenWhenTheyAlsoDriveTheMouse) {
  SceneObject& ok = Box("Ok", {500, 500}, {200, 100});
  auto& button = ok.AddComponent<Button>();
  int clicks = 0;
  button.onClick.AddListener([&] { ++clicks; });
  // The point of the test: with this on, one finger shows up both as a touch and as mouse button
  // 0, and a click from each would count twice.
  ASSERT_TRUE(input_->simulateMouseWithTouches);

  input_->TouchBegin(3, {500, 500});
  Frame();
  EXPECT_EQ(button.currentSelectionState(), InteractiveWidget::SelectionState::Pressed);
  input_->TouchEnd(3, {500, 500});
  Frame();
  // The extra frame gives a late second click, from the mouse side, the chance to show up in the
  // count.
  Frame();
  EXPECT_EQ(clicks, 1);
  // Normal and not Highlighted: a lifted finger leaves no hover behind, unlike a mouse that stays
  // over the button.
  EXPECT_EQ(button.currentSelectionState(), InteractiveWidget::SelectionState::Normal);

  // A tap that goes down and up between two frames still clicks, once.
  input_->TouchBegin(0, {500, 500});
  input_->TouchEnd(0, {500, 500});
  Frame();
  Frame();
  EXPECT_EQ(clicks, 2);

  // A cancelled touch and a touch of a finger that is not down do nothing.
  input_->TouchBegin(1, {500, 500});
  Frame();
  // The cancel ends the press without a click, although the finger had gone down on the button.
  // Ids 9 and 8 were never begun, so their events have no touch to act on.
  input_->TouchCancel(1);
  input_->TouchEnd(9, {500, 500});
  input_->TouchMove(8, {500, 500});
  Frame();
  Frame();
  EXPECT_EQ(clicks, 2);
}

TEST_F(UiPointerEventsTest, AWidgetDestroyedWhilePressedIsSkipped) {
  SceneObject& a = Box("A", {500, 500}, {200, 200});
  Record(a);
  Press({500, 500});
  test_->Destroy(a);
  Frame();
  MoveTo({600, 600});
  Release({600, 600});
  // Neither exit, drag nor up follows, although the press was still open when the object went
  // away. The event system must not call into a destroyed widget.
  EXPECT_THAT(events_, ElementsAre("A:enter", "A:down"));
}

TEST_F(UiPointerEventsTest, TheWheelScrollsWhatIsUnderTheMouse) {
  Record(Box("List", {500, 500}, {400, 400}));
  // Injected directly, since MoveTo would step a frame. Pointer and wheel share one frame here,
  // and the new position counts first: the list is entered and then scrolled.
  input_->InjectPointerMove({500, 500});
  input_->InjectScroll({0, 2});
  Frame();
  input_->InjectPointerMove({950, 950});
  input_->InjectScroll({0, 3});  // over nothing
  Frame();
  EXPECT_THAT(events_, ElementsAre("List:enter", "List:scroll 2", "List:exit"));
}

TEST_F(UiPointerEventsTest, TheDragThresholdIsASettingThatCanGrowWithTheScreenDensity) {
  ui_->dragThreshold = 20;
  EXPECT_FLOAT_EQ(ui_->DragThresholdPixels(), 20);
  ui_->scaleDragThresholdWithDpi = true;
  test_->screen().SetDpi(480);
  // At 480 dpi the setting grows by a factor of 3, from 20 to 60 pixels. The moves below lie on
  // both sides of that: 59 pixels is still a press, 61 starts the drag.
  EXPECT_FLOAT_EQ(ui_->DragThresholdPixels(), 60);

  Record(Box("A", {500, 500}, {400, 400}));
  Press({500, 500});
  MoveTo({559, 500});
  EXPECT_THAT(events_, ElementsAre("A:enter", "A:down"));
  MoveTo({561, 500});
  EXPECT_THAT(events_, ElementsAre("A:enter", "A:down", "A:begin", "A:drag"));
}

TEST_F(UiPointerEventsTest, ASliderFollowsThePointerFromThePress) {
  SceneObject& o = Box("Volume", {500, 500}, {400, 40});
  auto& slider = o.AddComponent<Slider>();
  slider.SetMaxValue(100);
  Press({400, 500});  // a quarter of the way
  // The slider covers x 300 to 700, so the value is (400 - 300) / 400 * 100 = 25, and 4 pixels
  // more add 1. The press alone sets it, without any drag.
  EXPECT_FLOAT_EQ(slider.value(), 25);
  MoveTo({404, 500});  // below the drag threshold: the slider follows all the same
  EXPECT_FLOAT_EQ(slider.value(), 26);
  MoveTo({900, 500});  // past the end
  EXPECT_FLOAT_EQ(slider.value(), 100);
  Release({900, 500});
  slider.direction = Slider::Direction::RightToLeft;
  Press({400, 500});
  // The same point counts from the other end: 100 - 25 = 75.
  EXPECT_FLOAT_EQ(slider.value(), 75);
}

TEST_F(UiPointerEventsTest, AnInputFieldTakesTypingWhileSelected) {
  SceneObject& o = Box("Name", {500, 500}, {400, 60});
  auto& field = o.AddComponent<InputField>();
  field.SetCharacterLimit(5);
  std::vector<std::string> ended;
  field.onEndEdit.AddListener([&](const std::string& t) { ended.push_back(t); });

  // Must not turn up later: text that arrives while no field is selected is lost and not kept for
  // the next selection.
  input_->InjectText("ignored");  // not selected yet
  Frame();
  Press({500, 500});
  Release({500, 500});
  EXPECT_TRUE(field.isFocused());
  EXPECT_EQ(ui_->selectedObject(), &o);
  input_->InjectText("Zoë\n");
  input_->InjectText("abc");
  Frame();
  // The limit counts characters, not bytes: Z, o, ë, a and b make 5, although ë takes two bytes in
  // UTF-8. Both injections land in one frame and are joined in order.
  EXPECT_EQ(field.text(), "Zoëab");  // the line break is dropped, the limit cuts
  input_->InjectKeyDown(KeyCode::Backspace);
  Frame();
  EXPECT_EQ(field.text(), "Zoëa");
  input_->InjectKeyUp(KeyCode::Backspace);
  input_->InjectKeyDown(KeyCode::Return);
  Frame();
  EXPECT_FALSE(field.isFocused());
  EXPECT_THAT(ended, ElementsAre("Zoëa"));

  // Escape puts the text back; pressing elsewhere ends an edit too.
  Press({500, 500});
  Release({500, 500});
  input_->InjectText("!");
  // The text has 4 of 5 characters, so there is room for the "!". The field is unchanged because
  // Escape undid the edit, not because of the limit.
  input_->InjectKeyDown(KeyCode::Escape);
  Frame();
  EXPECT_EQ(field.text(), "Zoëa");
  Press({500, 500});
  Release({500, 500});
  Press({50, 50});
  EXPECT_EQ(ui_->selectedObject(), nullptr);
  // One entry per finished edit: by Return, by Escape with the text put back, and by the press at
  // (50, 50), which hits nothing and so clears the selection.
  EXPECT_THAT(ended, ElementsAre("Zoëa", "Zoëa", "Zoëa"));
}

// A 400 x 400 vertical list over a 400 x 1200 content whose top starts at the view's top.
class ScrollMotionTest : public UiPointerEventsTest {
 protected:
  ScrollMotionTest() {
    SceneObject& view = Box("List", {500, 500}, {400, 400});
    scroll = &view.AddComponent<ScrollRect>();
    // The centre at y 100 plus half the height, 600, puts the content's top at 700, level with the
    // view's top at 500 + 200.
    content = Box("Content", {500, 100}, {400, 1200}, &view).GetComponent<RectTransform>();
    scroll->content = content;
    scroll->horizontal = false;
  }
  // The y of the content's top edge: its centre plus half of 1200. It is 700 at the start of the
  // list and grows as the content moves up.
  float Top() const { return content->transform().position().y + 600; }

  ScrollRect* scroll = nullptr;
  RectTransform* content = nullptr;
};

TEST_F(ScrollMotionTest, AFlickKeepsGoingAndSlowsDownUntilItStops) {
  Press({500, 500});
  for (int i = 1; i <= 5; ++i) MoveTo({500, 500.0f + 20.0f * i});  // 1000 px/s upwards
  Release({500, 600});
  const float released = Top();
  EXPECT_GT(scroll->velocity().y, 500);
  std::vector<float> steps;
  float last = released;
  // The limit of 200 frames, 4 seconds, keeps a velocity that never reaches exactly 0 from hanging
  // the test; the check after the loop then fails instead.
  for (int i = 0; i < 200 && scroll->velocity().y != 0; ++i) {
    Frame();
    steps.push_back(Top() - last);
    last = Top();
  }
  EXPECT_EQ(scroll->velocity().y, 0);
  // An assertion that stops the test, because steps[10] is read below.
  ASSERT_GT(steps.size(), 10u);
  EXPECT_GT(steps.front(), 0);
  EXPECT_LT(steps[10], steps.front());  // slowing down
  EXPECT_GT(Top(), released + 100);
  // At the end of the list the content's bottom meets the view's bottom at y 300, so its top is at
  // 300 + 1200 = 1500, which is 800 above the start.
  EXPECT_LE(Top(), 700 + 800 + 1e-3);  // clamped: no further than the content's bottom edge
}

TEST_F(ScrollMotionTest, AnElasticListPulledPastItsEdgeResistsAndSpringsBack) {
  // Clamping has to be off here, or the list would stop at its edge and there would be no pull to
  // measure.
  scroll->clamped = false;
  scroll->elastic = true;
  Press({500, 500});
  MoveTo({500, 400});  // pulling the top edge 100 below the view's top
  MoveTo({500, 300});
  // The pull shows less than the pointer moved, and never a full view's length.
  const float pulled = 700 - Top();
  EXPECT_GT(pulled, 0);
  // The pointer went down by 200, so a list without resistance would show 200 and fail here.
  EXPECT_LT(pulled, 180);
  Release({500, 300});
  for (int i = 0; i < 50; ++i) Frame();  // a second
  EXPECT_NEAR(Top(), 700, 0.05);
  EXPECT_EQ(scroll->velocity().y, 0);
}

TEST_F(ScrollMotionTest, TheWheelScrollsWithinTheEdges) {
  input_->InjectPointerMove({500, 500});
  input_->InjectScroll({0, -2});  // towards the user: show what is below
  Frame();
  // Two steps move the content up by 40, so one step is 20 pixels.
  EXPECT_NEAR(Top(), 740, 1e-3);
  input_->InjectScroll({0, 10});
  Frame();
  // Ten steps back would be 200 pixels, down to 540, but the content stops at the start of the
  // list.
  EXPECT_NEAR(Top(), 700, 1e-3);  // not past the top edge
}

}  // namespace
}  // namespace engine::testing
