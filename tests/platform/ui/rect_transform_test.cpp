/*
 * Checks how a RectTransform gets its rect and position from anchors, pivot and parent, how a
 * canvas fits itself to the screen, and how points convert between the two. The fixture registers
 * the platform classes first, then helpers build rects and root canvases on a fresh engine for
 * each test. Layout tests need only a parent rect. Conversions also need an enclosing canvas, and
 * a world-space canvas needs a main camera as well. Expected values are worked out by hand from
 * the anchor and scale arithmetic.
 */
#include "platform/ui/rect_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/platform_classes.h"
#include "platform/render/camera.h"
#include "platform/ui/canvas.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

// Compares each axis within 0.001. A NaN on either side makes the comparison false, so it cannot
// pass as near.
bool Near(Vector2 a, Vector2 b) {
  return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f;
}
bool Near(Vector3 a, Vector3 b) {
  return Vector3::Distance(a, b) < 1e-3f;
}

class RectTransformTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterPlatformClasses(engine->classes()); }
  // Without a parent the object is a root. The returned reference belongs to a component of the
  // test's own engine and lasts no longer than the test.
  RectTransform& MakeRect(const char* name, Transform* parent = nullptr) {
    return engine->CreateObject(name, parent).AddComponent<RectTransform>();
  }
  // A root canvas; a canvas fits itself once enabled, so its RectTransform comes first.
  Canvas& MakeCanvas(Canvas::RenderMode mode) {
    SceneObject& object = engine->CreateObject("Canvas");
    object.AddComponent<RectTransform>();
    auto& canvas = object.AddComponent<Canvas>();
    // The mode is set after the component is added, so the canvas must take up the change on its
    // own.
    canvas.SetRenderMode(mode);
    return canvas;
  }
  TestEngine engine;
};

struct LayoutCase {
  const char* name;
  // When the two anchors coincide, sizeDelta is the size itself; when they differ, it is added to
  // the part of the parent they span.
  Vector2 anchorMin, anchorMax, pivot, sizeDelta;
  // Relative to the child's own pivot, which lies at (0, 0): a pivot of (1, 0.5) with size 100 x
  // 50 gives x -100 and y -25.
  Rect rect;
  // The anchored position counts from a point in the parent, found by placing the pivot between
  // the two anchors. For anchors at the bottom left that is (-200, -100), so (10, 20) gives (-190,
  // -80).
  Vector2 localForAnchored;  // local position for anchoredPosition (10, 20)
};

class RectLayout : public RectTransformTest, public ::testing::WithParamInterface<LayoutCase> {};

// The parent rect is (-200, -100, 400, 200).
TEST_P(RectLayout, RectAndAnchoredPositionFollowAnchorsPivotAndParent) {
  const LayoutCase& c = GetParam();
  RectTransform& parent = MakeRect("parent");
  parent.sizeDelta = {400, 200};
  RectTransform& child = MakeRect("child", &parent.transform());
  child.SetAnchorMin(c.anchorMin);
  child.SetAnchorMax(c.anchorMax);
  child.SetPivot(c.pivot);
  child.sizeDelta = c.sizeDelta;
  EXPECT_EQ(child.rect(), c.rect);

  // The z of 7 is there to show that SetAnchoredPosition changes only x and y.
  child.transform().SetLocalPosition({0, 0, 7});
  child.SetAnchoredPosition({10, 20});
  const Vector3 local = child.transform().localPosition();
  EXPECT_TRUE(Near(Vector2{local.x, local.y}, c.localForAnchored)) << local.x << ", " << local.y;
  EXPECT_EQ(local.z, 7.0f);
  // Reading back runs the calculation the other way, from the local position to the anchored one.
  EXPECT_TRUE(Near(child.anchoredPosition(), {10, 20}));
}

// Two rows worked out: StretchedInset spans 400 x 200 and adds (-20, -10), giving 380 x 190 around
// a centred pivot, so it starts at (-190, -95). WideBar spans only the width: 400 - 40 = 360, with
// a height of 0 + 30. The row names become test names, so they must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectLayout,
    ::testing::Values(
        LayoutCase{"Centred",
                   {.5f, .5f},
                   {.5f, .5f},
                   {.5f, .5f},
                   {100, 50},
                   {-50, -25, 100, 50},
                   {10, 20}},
        LayoutCase{"PivotBottomLeft",
                   {.5f, .5f},
                   {.5f, .5f},
                   {0, 0},
                   {100, 50},
                   {0, 0, 100, 50},
                   {10, 20}},
        LayoutCase{"PivotRight",
                   {.5f, .5f},
                   {.5f, .5f},
                   {1, .5f},
                   {100, 50},
                   {-100, -25, 100, 50},
                   {10, 20}},
        LayoutCase{
            "AnchoredBottomLeft", {0, 0}, {0, 0}, {0, 0}, {100, 50}, {0, 0, 100, 50}, {-190, -80}},
        LayoutCase{"AnchoredTopRight",
                   {1, 1},
                   {1, 1},
                   {1, 1},
                   {100, 50},
                   {-100, -50, 100, 50},
                   {210, 120}},
        LayoutCase{
            "Stretched", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-200, -100, 400, 200}, {10, 20}},
        LayoutCase{"StretchedInset",
                   {0, 0},
                   {1, 1},
                   {.5f, .5f},
                   {-20, -10},
                   {-190, -95, 380, 190},
                   {10, 20}},
        LayoutCase{"StretchedPivotTopLeft",
                   {0, 0},
                   {1, 1},
                   {0, 1},
                   {0, 0},
                   {0, -200, 400, 200},
                   {-190, 120}},
        LayoutCase{
            "WideBar", {0, .5f}, {1, .5f}, {.5f, .5f}, {-40, 30}, {-180, -15, 360, 30}, {10, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RectTransformTest, AnchorAndPivotChangesKeepTheAnchoredPosition) {
  RectTransform& parent = MakeRect("parent");
  parent.sizeDelta = {400, 200};
  RectTransform& child = MakeRect("child", &parent.transform());
  child.SetAnchoredPosition({10, 20});
  child.SetAnchorMin({0, 0});
  child.SetAnchorMax({0, 0});
  child.SetPivot({0, 0});
  EXPECT_TRUE(Near(child.anchoredPosition(), {10, 20}));
  // The anchor point is now the parent's bottom left corner, (-200, -100), so keeping (10, 20) has
  // moved the child to (-190, -80).
  EXPECT_EQ(child.transform().localPosition(), (Vector3{-190, -80, 0}));

  child.SetAnchorMin({NAN, 0});  // refused
  // One NaN component refuses the whole value, and the earlier anchor of (0, 0) stays.
  EXPECT_EQ(child.anchorMin(), Vector2::zero());
  // The parent's size changes move no child: its anchored position changes instead.
  parent.sizeDelta = {200, 200};
  EXPECT_EQ(child.transform().localPosition(), (Vector3{-190, -80, 0}));
  // The parent's corner is now (-100, -100), and the unmoved child at (-190, -80) lies (-90, 20)
  // from it.
  EXPECT_TRUE(Near(child.anchoredPosition(), {-90, 20}));
}

TEST_F(RectTransformTest, WorldCornersGoThroughTheTransformFromBottomLeftClockwise) {
  RectTransform& rect = MakeRect("r");
  rect.sizeDelta = {100, 50};
  rect.SetPivot({0, 0});
  rect.transform().SetLocalPosition({10, 20, 3});
  rect.transform().SetLocalScale({2, 2, 1});
  // The order is bottom left, top left, top right, bottom right. With the pivot at (0, 0) the
  // first corner is the position itself; the scale of 2 turns 100 x 50 into 200 x 100, which puts
  // the opposite corner at (210, 120).
  const auto corners = rect.GetWorldCorners();
  EXPECT_EQ(corners[0], (Vector3{10, 20, 3}));
  EXPECT_EQ(corners[1], (Vector3{10, 120, 3}));
  EXPECT_EQ(corners[2], (Vector3{210, 120, 3}));
  EXPECT_EQ(corners[3], (Vector3{210, 20, 3}));
}

TEST_F(RectTransformTest, OverlayCanvasCoversTheScreenAndFollowsItsSize) {
  ASSERT_TRUE(engine->screen().SetSize(1000, 2000));
  Canvas& canvas = MakeCanvas(Canvas::RenderMode::ScreenSpaceOverlay);
  canvas.SetScaleFactor(2.0f);
  auto* layout = canvas.sceneObject().GetComponent<RectTransform>();
  // 1000 x 2000 pixels at 2 pixels per unit are 500 x 1000 units around a centred pivot. The world
  // corners below are in pixels.
  EXPECT_EQ(layout->rect(), (Rect{-250, -500, 500, 1000}));
  auto corners = layout->GetWorldCorners();
  EXPECT_TRUE(Near(corners[0], {0, 0, 0}));
  EXPECT_TRUE(Near(corners[2], {1000, 2000, 0}));

  canvas.SetScaleFactor(0.0f);  // refused
  EXPECT_EQ(canvas.scaleFactor(), 2.0f);
  ASSERT_TRUE(engine->screen().SetSize(800, 600));
  // After the resize a step runs before the corners are read, so the canvas has had a frame to
  // follow the screen.
  engine->Step(0.02);
  corners = layout->GetWorldCorners();
  EXPECT_TRUE(Near(corners[0], {0, 0, 0}));
  EXPECT_TRUE(Near(corners[2], {800, 600, 0}));
  // The scale factor of 2 still applies: 800 x 600 pixels make 400 x 300 units.
  EXPECT_EQ(layout->rect().size(), (Vector2{400, 300}));
}

// With a design size, a covering canvas keeps the design's layout and is scaled to fit the
// screen whole: by the smaller of the two ratios, times its own scale factor.
TEST_F(RectTransformTest, ADesignSizeScalesCoveringCanvasesToFitTheScreen) {
  struct Case {
    int screenWidth, screenHeight;
    float scaleFactor, fitted;
  };
  // Set before the canvas exists, so its first fit already uses the design size.
  engine->SetService(std::make_shared<CanvasDesignSize>(CanvasDesignSize{1080, 1920}));
  Canvas& canvas = MakeCanvas(Canvas::RenderMode::ScreenSpaceOverlay);
  auto* layout = canvas.sceneObject().GetComponent<RectTransform>();
  // For 1080 x 960 the ratios are 1 and 0.5, so the height decides and the scale is 0.5. For 2160
  // x 1920 they are 2 and 1; the smaller, 1, times the scale factor of 2 gives 2.
  for (const Case& c : {Case{540, 960, 1.0f, 0.5f}, Case{1080, 1920, 1.0f, 1.0f},
                        Case{1080, 960, 1.0f, 0.5f}, Case{2160, 1920, 2.0f, 2.0f}}) {
    ASSERT_TRUE(engine->screen().SetSize(c.screenWidth, c.screenHeight));
    // No step runs in this loop, so the new screen size has to show once the scale factor is set,
    // even when the factor itself is unchanged.
    canvas.SetScaleFactor(c.scaleFactor);
    EXPECT_FLOAT_EQ(canvas.fittedScale(), c.fitted) << c.screenWidth << "x" << c.screenHeight;
    const auto corners = layout->GetWorldCorners();
    EXPECT_TRUE(Near(corners[2],
                     {static_cast<float>(c.screenWidth), static_cast<float>(c.screenHeight), 0}));
    // The canvas still covers the whole screen, so its width can exceed the design's: 1080 pixels
    // at scale 0.5 are 2160 units.
    EXPECT_FLOAT_EQ(layout->rect().width, c.screenWidth / c.fitted);
  }
  // A design size with a side that is not positive is none.
  engine->SetService(std::make_shared<CanvasDesignSize>(CanvasDesignSize{0, 1920}));
  canvas.SetScaleFactor(1.0f);
  // Only the scale factor counts now; the screen is still 2160 x 1920, where the earlier design
  // size would have given a fit of its own.
  EXPECT_FLOAT_EQ(canvas.fittedScale(), 1.0f);
}

TEST_F(RectTransformTest, NestedCanvasesShareTheirRoot) {
  Canvas& root = MakeCanvas(Canvas::RenderMode::ScreenSpaceOverlay);
  RectTransform& panel = MakeRect("panel", &root.transform());
  auto& nested = panel.sceneObject().AddComponent<Canvas>();
  RectTransform& leaf = MakeRect("leaf", &panel.transform());
  EXPECT_TRUE(root.isRootCanvas());
  EXPECT_FALSE(nested.isRootCanvas());
  EXPECT_EQ(&nested.rootCanvas(), &root);
  // The search goes upwards and stops at the nearest canvas, not at the root.
  EXPECT_EQ(Canvas::Enclosing(leaf.sceneObject()), &nested);
  // The object's own canvas counts as enclosing it.
  EXPECT_EQ(Canvas::Enclosing(root.sceneObject()), &root);
}

struct ScreenCase {
  const char* name;
  Vector2 screen;
  Vector2 local;
  // Points exactly on the border count as inside, as the BottomLeft and TopRight rows expect.
  bool inside;
};

class OverlayConversions : public RectTransformTest,
                           public ::testing::WithParamInterface<ScreenCase> {};

// Screen 1000 x 2000, scale factor 2: the button's rect (0, 0, 100, 50) covers the screen from
// (40, 80) to (240, 180).
TEST_P(OverlayConversions, ScreenAndLocalPointsMatchThroughTheCanvasScale) {
  const ScreenCase& c = GetParam();
  ASSERT_TRUE(engine->screen().SetSize(1000, 2000));
  Canvas& canvas = MakeCanvas(Canvas::RenderMode::ScreenSpaceOverlay);
  canvas.SetScaleFactor(2.0f);
  RectTransform& button = MakeRect("button", &canvas.transform());
  button.SetAnchorMin({0, 0});
  button.SetAnchorMax({0, 0});
  button.SetPivot({0, 0});
  button.sizeDelta = {100, 50};
  button.SetAnchoredPosition({20, 40});

  // Starts at a value that no row expects, so a conversion that returned true without writing the
  // point would be noticed.
  Vector2 local{-999, -999};
  // Conversion succeeds for points outside the rect as well; only RectangleContainsScreenPoint
  // tests the borders.
  ASSERT_TRUE(button.ScreenPointToLocalPoint(c.screen, local));
  EXPECT_TRUE(Near(local, c.local)) << local.x << ", " << local.y;
  Vector2 screen;
  ASSERT_TRUE(button.LocalPointToScreenPoint(c.local, screen));
  EXPECT_TRUE(Near(screen, c.screen)) << screen.x << ", " << screen.y;
  EXPECT_EQ(button.RectangleContainsScreenPoint(c.screen), c.inside);
}

// The local point is (screen - (40, 80)) / 2. JustAbove: (140, 181) gives (100, 101) / 2 = (50,
// 50.5), half a unit over the height of 50. JustLeft: (39, 80) gives (-0.5, 0).
INSTANTIATE_TEST_SUITE_P(Cases, OverlayConversions,
                         ::testing::Values(ScreenCase{"BottomLeft", {40, 80}, {0, 0}, true},
                                           ScreenCase{"TopRight", {240, 180}, {100, 50}, true},
                                           ScreenCase{"Middle", {140, 130}, {50, 25}, true},
                                           ScreenCase{"JustLeft", {39, 80}, {-0.5f, 0}, false},
                                           ScreenCase{"JustAbove", {140, 181}, {50, 50.5f}, false},
                                           ScreenCase{"ScreenOrigin", {0, 0}, {-20, -40}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RectTransformTest, ObjectsOnNoCanvasAreNotOnScreen) {
  RectTransform& loose = MakeRect("loose");
  loose.sizeDelta = {100, 100};
  Vector2 local{1, 2};
  EXPECT_FALSE(loose.ScreenPointToLocalPoint({0, 0}, local));
  // A failed conversion leaves the caller's output as it was, so a true result must be checked
  // before the point is used.
  EXPECT_EQ(local, (Vector2{1, 2}));
  Vector2 screen{3, 4};
  EXPECT_FALSE(loose.LocalPointToScreenPoint({0, 0}, screen));
  EXPECT_EQ(screen, (Vector2{3, 4}));
  EXPECT_FALSE(loose.RectangleContainsScreenPoint({0, 0}));
}

TEST_F(RectTransformTest, WorldSpaceCanvasIsReachedThroughTheMainCamera) {
  ASSERT_TRUE(engine->screen().SetSize(1000, 2000));
  Canvas& canvas = MakeCanvas(Canvas::RenderMode::WorldSpace);
  auto* board = canvas.sceneObject().GetComponent<RectTransform>();
  board->sizeDelta = {4, 4};
  board->transform().SetLocalPosition({0, 0, 0});
  Vector2 local;
  EXPECT_FALSE(board->ScreenPointToLocalPoint({500, 1000}, local));  // no camera yet

  SceneObject& eye = engine->CreateObject("eye");
  // The camera is never handed to the canvas; this tag is how the conversion finds it.
  ASSERT_TRUE(eye.SetTag("MainCamera"));
  // Ten units in front of the board, looking along +z, so the middle of the 1000 x 2000 screen
  // falls on the board's centre.
  eye.transform().SetLocalPosition({0, 0, -10});
  Camera& camera = eye.AddComponent<Camera>();
  ASSERT_TRUE(board->ScreenPointToLocalPoint({500, 1000}, local));
  EXPECT_TRUE(Near(local, {0, 0}));
  Vector2 screen;
  // Going to the screen and back checks both directions against each other without fixing a pixel
  // position, which would depend on the camera's field of view.
  ASSERT_TRUE(board->LocalPointToScreenPoint({1.5f, -1}, screen));
  ASSERT_TRUE(board->ScreenPointToLocalPoint(screen, local));
  EXPECT_TRUE(Near(local, {1.5f, -1}));
  EXPECT_TRUE(board->RectangleContainsScreenPoint(screen));
  EXPECT_FALSE(board->RectangleContainsScreenPoint({0, 0}));

  // Seen edge-on, the board cannot be hit.
  board->transform().SetLocalEulerAngles({0, 90, 0});
  // Turned 90 degrees about y, the board's plane contains the line of sight, so there is no single
  // point where the two meet.
  EXPECT_FALSE(board->ScreenPointToLocalPoint({500, 1000}, local));
  // Behind the camera it is not on screen either.
  board->transform().SetLocalEulerAngles({0, 0, 0});
  // The camera moves to z 10 but still looks along +z, which leaves the board at z 0 behind it;
  // both directions of the conversion then fail.
  camera.transform().SetLocalPosition({0, 0, 10});
  EXPECT_FALSE(board->ScreenPointToLocalPoint({500, 1000}, local));
  EXPECT_FALSE(board->LocalPointToScreenPoint({0, 0}, screen));
}

}  // namespace
}  // namespace engine::testing
