/*
 * Checks which UI graphics lie under a screen point, in what order, and which settings hide them.
 * The fixture builds screen-sized canvases and places graphics by centre and size, so hits can be
 * worked out from plain rectangles. Queries take a point directly, or take it from the mouse
 * pointer or a finger; in those cases an engine step must sample the injected input first. Changes
 * to the canvases and graphics show in the next query without a step.
 */
#include "platform/input/ui_event_system.h"

#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

class UiEventSystemTest : public ::testing::Test {
 protected:
  // Set before any canvas exists, because MakeCanvas fits each one to the screen size of that
  // moment.
  UiEventSystemTest() { test_->screen().SetSize(1000, 2000); }

  Canvas& MakeCanvas(const std::string& name, int sortingOrder) {
    SceneObject& o = test_->CreateObject(name);
    o.AddComponent<RectTransform>();
    auto& canvas = o.AddComponent<Canvas>();
    canvas.sortingOrder = sortingOrder;
    canvas.FitToScreen();
    return canvas;
  }
  // A graphic of `size` pixels centred at the screen point `centre`.
  template <class G>
  G& MakeGraphic(Canvas& canvas, const std::string& name, Vector2 centre, Vector2 size) {
    // Graphics become siblings in the order of the calls, and a later sibling lies on top, so call
    // order matters to the tests.
    SceneObject& o = test_->CreateObject(name, &canvas.transform());
    auto& rt = o.AddComponent<RectTransform>();
    rt.sizeDelta = size;
    o.transform().SetPosition({centre.x, centre.y, 0});
    return o.AddComponent<G>();
  }

  TestEngine test_;
};

TEST_F(UiEventSystemTest, FindsRaycastTargetsUnderThePointTopMostFirst) {
  Canvas& back = MakeCanvas("Back", 0);
  Canvas& front = MakeCanvas("Front", 5);
  // The panel covers x 100 to 900 and y 600 to 1400, the label x 400 to 600, and the popup x 500
  // to 700. At y 1000, x 550 is inside all three, 450 misses the popup and 150 leaves only the
  // panel.
  auto& panel = MakeGraphic<Image>(back, "Panel", {500, 1000}, {800, 800});
  auto& label = MakeGraphic<Text>(back, "Label", {500, 1000}, {200, 100});
  auto& popup = MakeGraphic<Image>(front, "Popup", {600, 1000}, {200, 200});
  auto& decor = MakeGraphic<Image>(front, "Decor", {100, 100}, {50, 50});
  decor.raycastTarget = false;
  UiEventSystem& ui = test_->Service<UiEventSystem>();

  struct Case {
    Vector2 point;
    std::vector<Graphic*> hits;
  };
  const std::vector<Case> cases = {
      {{550, 1000}, {&popup, &label, &panel}},  // higher sorting order, then later sibling
      {{450, 1000}, {&label, &panel}},
      {{150, 1000}, {&panel}},
      {{100, 1400}, {&panel}},  // on the panel's top-left corner: edges count
      {{100, 100}, {}},         // decor is not a raycast target
      {{950, 1950}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui.RaycastAll(c.point), c.hits) << c.point.x << "," << c.point.y;
    // The yes-or-no query has to agree with the full list in each case.
    EXPECT_EQ(ui.IsPointOverUi(c.point), !c.hits.empty());
  }

  // Lowering the front canvas puts the popup under the back canvas's graphics.
  front.sortingOrder = -1;
  EXPECT_EQ(ui.RaycastAll({550, 1000}), (std::vector<Graphic*>{&label, &panel, &popup}));
}

TEST_F(UiEventSystemTest, DisabledGraphicsBlockedGroupsAndWorldCanvasesAreNotHit) {
  Canvas& canvas = MakeCanvas("Canvas", 0);
  auto& image = MakeGraphic<Image>(canvas, "Image", {500, 500}, {100, 100});
  UiEventSystem& ui = test_->Service<UiEventSystem>();
  const Vector2 p{500, 500};
  // Shows that the point hits before anything is switched off; each false below then comes from
  // the one change made just before it.
  ASSERT_TRUE(ui.IsPointOverUi(p));

  image.SetEnabled(false);
  EXPECT_FALSE(ui.IsPointOverUi(p));
  image.SetEnabled(true);

  auto& group = canvas.sceneObject().AddComponent<CanvasGroup>();
  group.blocksRaycasts = false;
  EXPECT_FALSE(ui.IsPointOverUi(p));
  // blocksRaycasts is still false here, but a disabled group has no say, so the image can be hit
  // again.
  group.SetEnabled(false);
  EXPECT_TRUE(ui.IsPointOverUi(p));

  canvas.SetEnabled(false);
  EXPECT_FALSE(ui.IsPointOverUi(p));
  canvas.SetEnabled(true);
  canvas.SetRenderMode(Canvas::RenderMode::WorldSpace);
  EXPECT_FALSE(ui.IsPointOverUi(p));
}

TEST_F(UiEventSystemTest, AsksAboutTheMousePointerOrAFinger) {
  Canvas& canvas = MakeCanvas("Canvas", 0);
  MakeGraphic<Image>(canvas, "Button", {200, 200}, {100, 100});
  Input& input = test_->Service<Input>();
  UiEventSystem& ui = test_->Service<UiEventSystem>();
  // Otherwise a touch would also move the mouse pointer, and the finger at (800,800) could pull it
  // off the button.
  input.simulateMouseWithTouches = false;

  input.PressAt({200, 200});
  input.TouchBegin(0, {800, 800});
  // The button covers 150 to 250 on both axes, so this finger is inside it and the one at
  // (800,800) is not.
  input.TouchBegin(1, {210, 190});
  test_->Step(0.016);
  EXPECT_TRUE(ui.IsPointerOverUi());    // the mouse pointer
  EXPECT_FALSE(ui.IsPointerOverUi(0));  // finger 0 is elsewhere
  EXPECT_TRUE(ui.IsPointerOverUi(1));
  EXPECT_FALSE(ui.IsPointerOverUi(7));  // no such finger

  // A release carries a position as well, and it moves the pointer off the button.
  input.ReleaseAt({900, 900});
  test_->Step(0.016);
  EXPECT_FALSE(ui.IsPointerOverUi());
}

}  // namespace
}  // namespace engine::testing
