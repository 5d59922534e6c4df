/*
 * Builds small UI scenes on a 400 x 300 screen and checks the geometry that the draw list builder
 * makes of them. A test creates canvases and graphics with the fixture's helpers, calls Build, and
 * then reads the result through three levels: commands name a range of indices, and the indices
 * name vertices. Order, texture sharing and mask levels are read from the commands; positions, uvs
 * and colours from the vertices. The one list is filled again by each Build, so expectations hold
 * for the latest call only. World-space canvases go through BuildWorld into a separate list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/ui_event_system.h"
#include "platform/platform_classes.h"
#include "platform/render/camera.h"
#include "platform/render/sprite.h"
#include "platform/text/text_system.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/mask.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_draw_list_builder.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

using Kind = UiDrawCommand::Kind;

// The comparison is strict and absolute, so a difference equal to eps fails, and so does NaN. The
// default suits pixels and colours alike; tests whose values pass through a projection or a fill
// cut give a wider eps.
bool Near(float a, float b, float eps = 1e-3f) {
  return std::fabs(a - b) < eps;
}

// Each test gets a fresh engine and list. The constructor registers the classes and fixes the
// screen size before a test makes its first canvas, because the expected pixels are worked out
// from 400 x 300.
class UiDrawListTest : public ::testing::Test {
 protected:
  UiDrawListTest() {
    RegisterPlatformClasses(engine->classes());
    engine->screen().SetSize(400, 300);
  }

  // Without a parent this makes a root canvas, with one a nested canvas. A nested canvas sorts by
  // the given order only once the test also sets overrideSorting; until then it draws with its
  // root.
  Canvas& MakeCanvas(const std::string& name, int sortingOrder, Transform* parent = nullptr) {
    SceneObject& o = engine->CreateObject(name, parent);
    o.AddComponent<RectTransform>();
    auto& canvas = o.AddComponent<Canvas>();
    canvas.sortingOrder = sortingOrder;
    canvas.FitToScreen();
    return canvas;
  }
  // Tests that leave the anchors and pivot alone rely on both being at the parent's centre, so
  // position runs from centre to centre. A 100 x 50 rect at (-150, -125) has its centre at (200 -
  // 150, 150 - 125) = (50, 25) and so covers (0, 0) to (100, 50).
  RectTransform& MakeRect(const std::string& name, Transform& parent, Vector2 size,
                          Vector2 position = {}) {
    SceneObject& o = engine->CreateObject(name, &parent);
    auto& rt = o.AddComponent<RectTransform>();
    rt.sizeDelta = size;
    rt.SetAnchoredPosition(position);
    return rt;
  }
  // The image starts without a sprite. Such plain images can share one draw command, so tests that
  // count or order commands give each image a sprite with its own texture.
  Image& MakeImage(const std::string& name, Transform& parent, Vector2 size, Vector2 position = {},
                   Color color = Color::white()) {
    RectTransform& rt = MakeRect(name, parent, size, position);
    auto& image = rt.sceneObject().AddComponent<Image>();
    image.color = color;
    return image;
  }
  // Returns the member itself, so the reference shows new contents after the next Build. Tests
  // call this repeatedly and expect counts for the current scene, not sums over the calls.
  const UiDrawList& Build() {
    builder().Build(list);
    return list;
  }
  UiDrawListBuilder& builder() { return engine->Service<UiDrawListBuilder>(); }

  // Screen bounds of the triangles of command `i`.
  Rect Bounds(std::size_t i) const {
    // The checked access makes a missing command throw and fail the test rather than read past the
    // end.
    const UiDrawCommand& c = list.commands.at(i);
    // The limits start inverted and far outside the screen, so the first vertex replaces all four.
    // A command with no indices would keep them and give a negative size.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    // The indices count from the start of the list's shared vertex array, so no offset is added
    // per command.
    for (std::uint32_t k = c.firstIndex; k < c.firstIndex + c.indexCount; ++k) {
      const Vector2 p = list.vertices.at(list.indices.at(k)).position;
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
    // Screen y grows upwards, which makes the minimum corner the bottom left one.
    return {x0, y0, x1 - x0, y1 - y0};
  }
  // One vertex is enough for colour checks when the command holds a single graphic of uniform
  // colour. In a shared command it belongs to the graphic that was added first.
  const UiVertex& FirstVertex(std::size_t command) const {
    return list.vertices.at(list.indices.at(list.commands.at(command).firstIndex));
  }

  TestEngine engine;
  UiDrawList list;
};

// Sizes and offsets are in canvas units, while the expected rect is in pixels; the two differ by
// scaleFactor.
struct AnchorCase {
  const char* name;
  Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
  float scaleFactor;
  Rect screen;  // where the image lands, in pixels
};

class UiAnchors : public UiDrawListTest, public ::testing::WithParamInterface<AnchorCase> {};

// The screen is 400 x 300; the image sits right under the canvas.
TEST_P(UiAnchors, ImagesLandWhereAnchorsPivotsAndTheScreenPutThem) {
  const AnchorCase& c = GetParam();
  Canvas& canvas = MakeCanvas("Canvas", 0);
  canvas.SetScaleFactor(c.scaleFactor);
  SceneObject& o = engine->CreateObject("Image", &canvas.transform());
  auto& rt = o.AddComponent<RectTransform>();
  rt.SetAnchorMin(c.anchorMin);
  rt.SetAnchorMax(c.anchorMax);
  rt.SetPivot(c.pivot);
  rt.sizeDelta = c.sizeDelta;
  rt.SetAnchoredPosition(c.anchoredPosition);
  o.AddComponent<Image>();
  Build();
  // One command of six indices means a single quad made of two triangles.
  ASSERT_EQ(list.commands.size(), 1u);
  EXPECT_EQ(list.commands[0].kind, Kind::Draw);
  EXPECT_EQ(list.commands[0].indexCount, 6u);
  const Rect b = Bounds(0);
  EXPECT_TRUE(Near(b.x, c.screen.x) && Near(b.y, c.screen.y) && Near(b.width, c.screen.width) &&
              Near(b.height, c.screen.height))
      << b.x << "," << b.y << " " << b.width << "x" << b.height;
}

// For the top right case the anchor is (400, 300), the offset moves the pivot to (395, 295), and a
// pivot at the rect's own top right puts its origin at (295, 245). With stretched anchors
// sizeDelta is added to the parent's size: 400 - 20 = 380 and 300 - 40 = 260, centred, which
// leaves margins of 10 and 20. At scale factor 2 the offset 10 becomes 20 pixels and the width 50
// becomes 100.
INSTANTIATE_TEST_SUITE_P(
    Layout, UiAnchors,
    ::testing::Values(
        AnchorCase{"centre",
                   {0.5f, 0.5f},
                   {0.5f, 0.5f},
                   {0.5f, 0.5f},
                   {100, 50},
                   {0, 0},
                   1,
                   {150, 125, 100, 50}},
        AnchorCase{"bottom left corner",
                   {0, 0},
                   {0, 0},
                   {0, 0},
                   {100, 50},
                   {10, 20},
                   1,
                   {10, 20, 100, 50}},
        AnchorCase{"top right, pivot top right",
                   {1, 1},
                   {1, 1},
                   {1, 1},
                   {100, 50},
                   {-5, -5},
                   1,
                   {295, 245, 100, 50}},
        AnchorCase{"stretched with margins",
                   {0, 0},
                   {1, 1},
                   {0.5f, 0.5f},
                   {-20, -40},
                   {0, 0},
                   1,
                   {10, 20, 380, 260}},
        AnchorCase{"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 30}, {0, 0}, 1, {0, 0, 400, 30}},
        AnchorCase{"scaled canvas: units are 2 pixels",
                   {0, 0},
                   {0, 0},
                   {0, 0},
                   {50, 25},
                   {10, 10},
                   2,
                   {20, 20, 100, 50}}),
    [](const auto& info) {
      // Test names may not hold spaces or punctuation, so these become underscores. Names must
      // also stay distinct after that change: two cases that differ only in punctuation would
      // collide.
      std::string n = info.param.name;
      // The cast is needed because isalnum is undefined for negative values, which a plain char
      // can hold.
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// Each call creates a new texture object, even for equal sizes. Commands are told apart by texture
// pointer, so two sprites from two calls keep their images in separate commands. The rect is in
// texture pixels, and uvs come from dividing it by textureSize.
std::shared_ptr<Sprite> MakeSprite(Rect rect, Vector2 textureSize) {
  auto sprite = std::make_shared<Sprite>();
  sprite->rect = rect;
  sprite->textureSize = textureSize;
  sprite->texture = std::make_shared<Texture>();
  sprite->texture->width = static_cast<int>(textureSize.x);
  sprite->texture->height = static_cast<int>(textureSize.y);
  return sprite;
}

// The distinct x positions and u coordinates of a command's vertices, sorted.
void Columns(const UiDrawList& list, std::vector<float>& xs, std::vector<float>& us) {
  // This walks the vertices of the whole list, so the result describes one image only when nothing
  // else is drawn. Values are appended, and a caller that uses the vectors again must clear them
  // first.
  for (const UiVertex& v : list.vertices) {
    xs.push_back(v.position.x);
    us.push_back(v.uv.x);
  }
  // Sorting has to come first, since std::unique merges neighbours only. Near serves as equality
  // so that the same column reached by different arithmetic counts once.
  auto unique = [](std::vector<float>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end(), [](float a, float b) { return Near(a, b); }), v.end());
  };
  unique(xs);
  unique(us);
}

TEST_F(UiDrawListTest, SlicedImagesKeepTheirBordersAndStretchTheMiddle) {
  Canvas& canvas = MakeCanvas("Canvas", 0);
  // A 40 x 40 sprite at (0, 0) of a 64 x 64 texture, borders of 10 pixels; the image is 100 x 50
  // at the screen's bottom-left corner.
  Image& image = MakeImage("Panel", canvas.transform(), {100, 50}, {-150, -125});
  image.sprite = MakeSprite({0, 0, 40, 40}, {64, 64});
  image.type = Image::Type::Sliced;
  image.borderMin = {10, 10};
  image.borderMax = {10, 10};
  Build();
  ASSERT_EQ(list.commands.size(), 1u);
  // Borders on all four sides cut the image into 3 x 3 patches of one quad each, 54 indices in
  // all.
  EXPECT_EQ(list.commands[0].indexCount, 9u * 6u);
  EXPECT_EQ(list.commands[0].texture, image.sprite->texture.get());
  std::vector<float> xs, us;
  Columns(list, xs, us);
  // The borders keep their 10 pixels at both ends, 0 to 10 and 90 to 100, and the middle takes the
  // other 80.
  EXPECT_EQ(xs, (std::vector<float>{0, 10, 90, 100}));
  ASSERT_EQ(us.size(), 4u);
  // The uvs are fractions of the 64-pixel texture and not of the sprite: the right border starts
  // at 40 - 10 = 30 and the sprite ends at 40, so u stops at 40/64 and not at 1.
  EXPECT_TRUE(Near(us[1], 10.0f / 64) && Near(us[2], 30.0f / 64) && Near(us[3], 40.0f / 64));

  // Borders wider than the rect shrink in proportion: 60 + 60 on 100 becomes 50 + 50.
  image.borderMin = {60, 10};
  image.borderMax = {60, 10};
  Build();
  xs.clear();
  us.clear();
  Columns(list, xs, us);
  // The shrunken borders meet at 50 and the middle column has no width, so four column positions
  // become three.
  EXPECT_EQ(xs, (std::vector<float>{0, 50, 100}));
}

TEST_F(UiDrawListTest, TiledImagesRepeatTheSpriteAndCutTheLastTiles) {
  Canvas& canvas = MakeCanvas("Canvas", 0);
  // A 16 x 16 sprite on a 40 x 20 rect at the bottom-left: 3 x 2 tiles, the last ones cut.
  Image& image = MakeImage("Floor", canvas.transform(), {40, 20}, {-180, -140});
  image.sprite = MakeSprite({0, 0, 16, 16}, {32, 16});
  image.type = Image::Type::Tiled;
  Build();
  ASSERT_EQ(list.commands.size(), 1u);
  // 40 / 16 = 2.5 rounds up to three columns and 20 / 16 = 1.25 to two rows: six tiles of one quad
  // each.
  EXPECT_EQ(list.commands[0].indexCount, 6u * 6u);
  std::vector<float> xs, us;
  Columns(list, xs, us);
  // The last column runs from 32 to 40, 8 of a tile's 16 pixels. It is cut and not squeezed, which
  // is why its u ends at 0.25, half of the sprite's 0 to 0.5.
  EXPECT_EQ(xs, (std::vector<float>{0, 16, 32, 40}));
  // The sprite is the left half of the texture; the cut column shows half of the sprite.
  EXPECT_EQ(us, (std::vector<float>{0, 0.25f, 0.5f}));
}

TEST_F(UiDrawListTest, ACameraCanvasIsProjectedThroughItsCamera) {
  SceneObject& eye = engine->CreateObject("Camera");
  auto& camera = eye.AddComponent<Camera>();
  camera.orthographic = true;
  camera.orthographicSize = 150;  // one world unit a pixel on the 300-pixel-high screen
  Canvas& canvas = MakeCanvas("Canvas", 0);
  canvas.SetRenderMode(Canvas::RenderMode::ScreenSpaceCamera);
  canvas.worldCamera = &camera;
  // The camera stays at the world origin, which maps to the screen's centre (200, 150). The canvas
  // centre therefore lands at (210, 170), and the 100 x 50 image starts at (160, 145). The depth
  // of 50 does not change the size under an orthographic camera.
  canvas.transform().SetPosition({10, 20, 50});
  MakeImage("Sign", canvas.transform(), {100, 50});
  Build();
  ASSERT_EQ(list.commands.size(), 1u);
  const Rect b = Bounds(0);
  EXPECT_TRUE(Near(b.x, 160, 0.05f) && Near(b.y, 145, 0.05f) && Near(b.width, 100, 0.05f) &&
              Near(b.height, 50, 0.05f))
      << b.x << "," << b.y << " " << b.width << "x" << b.height;
}

// Each case pairs the visible part of a 200 x 100 image with the part of the texture it shows.
// Both are checked, because a fill must crop the sprite: a correct rect with uvs from 0 to 1 would
// mean it was squashed.
struct FillCase {
  const char* name;
  Image::FillMethod method;
  int origin;
  float amount;
  Rect screen;  // bounds of what is drawn; width 0 for nothing
  float uMin, uMax, vMin, vMax;
};

TEST_F(UiDrawListTest, FilledImagesShowTheirFillAmount) {
  // Filling a quarter from the right gives 0.25 x 200 = 50 pixels starting at 150, with u from
  // 0.75 to 1. The radial fill starts at the top and turns clockwise, so a quarter covers the top
  // right and a half the whole right side.
  const FillCase cases[] = {
      {"horizontal from the left",
       Image::FillMethod::Horizontal,
       0,
       0.25f,
       {0, 0, 50, 100},
       0,
       0.25f,
       0,
       1},
      {"horizontal from the right",
       Image::FillMethod::Horizontal,
       1,
       0.25f,
       {150, 0, 50, 100},
       0.75f,
       1,
       0,
       1},
      {"vertical from the bottom",
       Image::FillMethod::Vertical,
       0,
       0.5f,
       {0, 0, 200, 50},
       0,
       1,
       0,
       0.5f},
      {"vertical from the top",
       Image::FillMethod::Vertical,
       1,
       0.1f,
       {0, 90, 200, 10},
       0,
       1,
       0.9f,
       1},
      {"radial half: the right half",
       Image::FillMethod::Radial360,
       0,
       0.5f,
       {100, 0, 100, 100},
       0.5f,
       1,
       0,
       1},
      {"radial quarter: top right",
       Image::FillMethod::Radial360,
       0,
       0.25f,
       {100, 50, 100, 50},
       0.5f,
       1,
       0.5f,
       1},
      {"nothing at 0", Image::FillMethod::Horizontal, 0, 0.0f, {0, 0, 0, 0}, 0, 0, 0, 0},
  };
  Canvas& canvas = MakeCanvas("Canvas", 0);
  Image& image = MakeImage("Bar", canvas.transform(), {200, 100}, {-100, -100});
  image.sprite = MakeSprite({0, 0, 16, 16}, {16, 16});
  image.type = Image::Type::Filled;
  // All cases reuse one image, so each pass sets every fill property again and nothing is left
  // over from the case before.
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    image.fillMethod = c.method;
    image.fillOrigin = c.origin < 0 ? 0 : c.origin;
    image.fillClockwise = c.origin >= 0;
    image.SetFillAmount(c.amount);
    Build();
    // An empty fill makes no command at all. The loop must move on here, because Bounds(0) would
    // throw.
    if (c.screen.width == 0) {
      EXPECT_TRUE(list.commands.empty());
      continue;
    }
    ASSERT_EQ(list.commands.size(), 1u);
    const Rect b = Bounds(0);
    EXPECT_TRUE(Near(b.x, c.screen.x, 0.01f) && Near(b.y, c.screen.y, 0.01f) &&
                Near(b.width, c.screen.width, 0.01f) && Near(b.height, c.screen.height, 0.01f))
        << b.x << "," << b.y << " " << b.width << "x" << b.height;
    // The limits start outside the 0 to 1 range of uvs, so the first vertex replaces them.
    float u0 = 9, u1 = -9, v0 = 9, v1 = -9;
    for (const UiVertex& v : list.vertices) {
      u0 = std::min(u0, v.uv.x);
      u1 = std::max(u1, v.uv.x);
      v0 = std::min(v0, v.uv.y);
      v1 = std::max(v1, v.uv.y);
    }
    EXPECT_TRUE(Near(u0, c.uMin) && Near(u1, c.uMax) && Near(v0, c.vMin) && Near(v1, c.vMax))
        << u0 << " " << u1 << " " << v0 << " " << v1;
  }
}

// Which commands were made, with their stencil levels: "D0" draws at level 0, "P0" pushes a
// mask at level 0, "Q1" pops the mask of level 1.
std::string Sequence(const UiDrawList& list) {
  std::string out;
  for (const UiDrawCommand& c : list.commands) {
    if (!out.empty()) out += ' ';
    // Whatever is neither a draw nor a push prints as Q.
    out += c.kind == Kind::Draw ? 'D' : (c.kind == Kind::PushMask ? 'P' : 'Q');
    out += std::to_string(c.stencilRef);
  }
  return out;
}

TEST_F(UiDrawListTest, MasksNestAsStencilLevelsAroundTheirSubTrees) {
  Canvas& canvas = MakeCanvas("Canvas", 0);
  Image& outer = MakeImage("Outer", canvas.transform(), {300, 200});
  // A mask takes its shape from the graphic on the same object, so the Image is made first.
  outer.sceneObject().AddComponent<Mask>();
  auto sprite = MakeSprite({0, 0, 8, 8}, {8, 8});
  // Each image has a texture of its own so that no two draws share a command.
  Image& inner = MakeImage("Inner", outer.transform(), {200, 100});
  inner.sprite = sprite;
  Mask& innerMask = inner.sceneObject().AddComponent<Mask>();
  Image& content = MakeImage("Content", inner.transform(), {400, 50});
  content.sprite = MakeSprite({0, 0, 8, 8}, {8, 8});
  Image& after = MakeImage("After", canvas.transform(), {10, 10});
  after.sprite = MakeSprite({0, 0, 8, 8}, {8, 8});
  Build();
  // Outer pushes at level 0 and draws itself at 1; Inner pushes at 1 and draws itself at 2, as
  // does Content. The pops then run from the inside out, and After, outside both masks, is back at
  // level 0.
  EXPECT_EQ(Sequence(list), "P0 D1 P1 D2 D2 Q2 Q1 D0");
  // The pop undoes the push with the same shape.
  EXPECT_EQ(Bounds(2), Bounds(5));
  // The mask's shape is Inner's own 200 pixels, neither Outer's 300 nor the 400 of the content
  // that it clips.
  EXPECT_TRUE(Near(Bounds(2).width, 200));

  // A mask that does not show its graphic still clips.
  innerMask.showMaskGraphic = false;
  Build();
  // One D2 is gone, Inner's own draw. Its push and pop remain, and Content still draws at level 2.
  EXPECT_EQ(Sequence(list), "P0 D1 P1 D2 Q2 Q1 D0");
  // A disabled mask clips nothing.
  innerMask.SetEnabled(false);
  Build();
  // The three draws at level 1 are Outer, Inner and Content. Inner is visible again although
  // showMaskGraphic is still false, since that setting counts only while the mask is enabled.
  EXPECT_EQ(Sequence(list), "P0 D1 D1 D1 Q1 D0");
}

TEST_F(UiDrawListTest, ANestedCanvasSortedAwayFromItsMaskIsStillClippedByIt) {
  Canvas& canvas = MakeCanvas("Canvas", 0);
  Image& view = MakeImage("View", canvas.transform(), {100, 100});
  view.sceneObject().AddComponent<Mask>().showMaskGraphic = false;
  Image& row = MakeImage("Row", view.transform(), {300, 20});
  Canvas& badge = MakeCanvas("Badge", 9, &view.transform());
  // Without this the badge would draw in hierarchy order inside the view's mask, and the mask
  // would not need to open a second time.
  badge.overrideSorting = true;
  Image& star = MakeImage("Star", badge.transform(), {300, 300});
  Image& after = MakeImage("After", canvas.transform(), {10, 10});
  // Separate textures keep the draws from merging, so each image shows up as its own D in the
  // sequence.
  for (Image* image : {&view, &row, &star, &after}) {
    image->sprite = MakeSprite({0, 0, 8, 8}, {8, 8});
  }
  Build();
  // The star sorts above everything, after the mask's sub-tree was closed: the mask opens again
  // around it, with the same shape at the same level.
  EXPECT_EQ(Sequence(list), "P0 D1 Q1 D0 P0 D1 Q1");
  // Command 4 is the second push. Commands 0 to 2 are the view's mask around the row, and command
  // 3 is After, drawn unmasked between the two.
  EXPECT_EQ(list.commands.at(4).kind, Kind::PushMask);
  EXPECT_EQ(Bounds(4), Bounds(0));
  // The reopened mask has the view's width of 100, not the 300 of the star inside it.
  EXPECT_TRUE(Near(Bounds(4).width, 100));
  EXPECT_EQ(list.commands.at(5).texture, star.sprite->texture.get());
}

TEST_F(UiDrawListTest, ScrollRectContentMovesInsideItsMask) {
  Canvas& canvas = MakeCanvas("Canvas", 0);
  Image& viewport = MakeImage("View", canvas.transform(), {100, 100});
  viewport.sceneObject().AddComponent<Mask>().showMaskGraphic = false;
  auto& scroll = viewport.sceneObject().AddComponent<ScrollRect>();
  // The content is 400 high in a 100-high viewport, so it can travel 300 units between the two
  // ends.
  Image& content = MakeImage("Content", viewport.transform(), {100, 400});
  scroll.content = content.sceneObject().GetComponent<RectTransform>();
  scroll.horizontal = false;
  scroll.SetVerticalNormalizedPosition(1.0f);  // the top of the content shows
  Build();
  // The sequence is asserted before the bounds are compared, since they rely on its positions:
  // command 0 is the mask's push, whose shape is the viewport, and command 1 is the content.
  ASSERT_EQ(Sequence(list), "P0 D1 Q1");
  EXPECT_TRUE(Near(Bounds(1).yMax(), Bounds(0).yMax()));
  scroll.SetVerticalNormalizedPosition(0.0f);  // the bottom shows
  Build();
  ASSERT_EQ(Sequence(list), "P0 D1 Q1");
  // The viewport covers y 100 to 200. At position 1 the content spans -200 to 200 and the tops
  // meet; at 0 it spans 100 to 500 and the bottoms meet.
  EXPECT_TRUE(Near(Bounds(1).yMin(), Bounds(0).yMin()));
}

TEST_F(UiDrawListTest, CanvasGroupsMultiplyTheirAlphaIntoTheVertices) {
  Canvas& canvas = MakeCanvas("Canvas", 0);
  RectTransform& panel = MakeRect("Panel", canvas.transform(), {200, 200});
  panel.sceneObject().AddComponent<CanvasGroup>().SetAlpha(0.5f);
  RectTransform& inner = MakeRect("Inner", panel.transform(), {100, 100});
  auto& innerGroup = inner.sceneObject().AddComponent<CanvasGroup>();
  innerGroup.SetAlpha(0.5f);
  MakeImage("Icon", inner.transform(), {50, 50}, {}, {1, 0, 0, 0.8f});
  Build();
  ASSERT_EQ(list.commands.size(), 1u);
  // Alphas multiply down the hierarchy: 0.5 x 0.5 from the two groups, times the image's own 0.8,
  // gives 0.2. The colour channels stay as they were.
  EXPECT_TRUE(Near(FirstVertex(0).color.a, 0.8f * 0.25f));
  EXPECT_TRUE(Near(FirstVertex(0).color.r, 1.0f));
  innerGroup.SetEnabled(false);
  Build();
  // A disabled group counts as alpha 1 and does not cut off the groups above it, so the result is
  // 0.8 x 0.5 = 0.4.
  EXPECT_TRUE(Near(FirstVertex(0).color.a, 0.8f * 0.5f));
}

TEST_F(UiDrawListTest, CanvasesDrawInTheOrderHitTestsSeeInReverse) {
  // Created front first, so that hierarchy order alone would get it wrong.
  Canvas& front = MakeCanvas("Front", 5);
  Canvas& back = MakeCanvas("Back", 0);
  Image& popup = MakeImage("Popup", front.transform(), {100, 100}, {}, {1, 0, 0, 1});
  Image& panel = MakeImage("Panel", back.transform(), {200, 200}, {}, {0, 1, 0, 1});
  // A nested canvas with an order of its own draws above both; one without sorts with its root.
  Canvas& badge = MakeCanvas("Badge", 9, &panel.transform());
  badge.overrideSorting = true;
  Image& star = MakeImage("Star", badge.transform(), {20, 20}, {}, {0, 0, 1, 1});
  Canvas& plain = MakeCanvas("Plain", 100, &panel.transform());
  Image& leaf = MakeImage("Leaf", plain.transform(), {30, 30}, {}, {1, 1, 0, 1});
  for (Image* image : {&popup, &panel, &star, &leaf})
    image->sprite = MakeSprite({0, 0, 1, 1}, {1, 1});
  // Each its own texture: one command per image.
  for (Image* image : {&popup, &panel, &star, &leaf}) {
    image->sprite->texture = std::make_shared<Texture>();
  }
  Build();
  // Texture pointers identify the images here, because commands do not name the graphic they came
  // from.
  std::vector<const Texture*> drawn;
  for (const UiDrawCommand& c : list.commands) drawn.push_back(c.texture);
  // Back has order 0, so its panel comes first. Leaf follows at once, because Plain's order of 100
  // is ignored without overrideSorting. Then come Front with 5 and Badge with 9.
  const std::vector<const Texture*> expected = {
      panel.sprite->texture.get(), leaf.sprite->texture.get(), popup.sprite->texture.get(),
      star.sprite->texture.get()};
  EXPECT_EQ(drawn, expected);
  // The pointer sees the same order from the top.
  const std::vector<Graphic*> hits = engine->Service<UiEventSystem>().RaycastAll({200, 150});
  // The point (200, 150) is the screen's centre, where all four centred images overlap, so the
  // hits list each of them with the frontmost first.
  EXPECT_EQ(hits, (std::vector<Graphic*>{&star, &popup, &leaf, &panel}));

  // A camera canvas draws under every overlay canvas, whatever its order.
  Canvas& world = MakeCanvas("CameraCanvas", 50);
  world.SetRenderMode(Canvas::RenderMode::ScreenSpaceCamera);
  Image& backdrop = MakeImage("Backdrop", world.transform(), {10, 10});
  backdrop.sprite = MakeSprite({0, 0, 1, 1}, {1, 1});
  Build();
  EXPECT_EQ(list.commands.front().texture, backdrop.sprite->texture.get());
  // World-space canvases are not in the UI list.
  world.SetRenderMode(Canvas::RenderMode::WorldSpace);
  Build();
  // The four images of the overlay canvases remain, and only the backdrop has left the list.
  EXPECT_EQ(list.commands.size(), 4u);
}

TEST_F(UiDrawListTest, WorldSpaceCanvasesAreFilledInWorldSpaceForThe3DView) {
  SceneObject& holder = engine->CreateObject("Holder");
  // The group sits on an object above the canvas, outside any canvas, and must still fade what the
  // canvas draws.
  holder.AddComponent<CanvasGroup>().SetAlpha(0.5f);
  Canvas& sign = MakeCanvas("Sign", 4, &holder.transform());
  sign.SetRenderMode(Canvas::RenderMode::WorldSpace);
  sign.transform().SetPosition({1, 2, 3});
  sign.transform().SetLocalScale({0.01f, 0.01f, 0.01f});
  MakeImage("Board", sign.transform(), {200, 100}, {50, 0}, {0, 1, 0, 1});
  // An overlay canvas without graphics: it adds no command to the screen list, and the single
  // entry expected in the world list shows that it is not collected there either.
  MakeCanvas("Screen", 0);
  WorldCanvasDrawList world;
  builder().BuildWorld(world);
  Build();
  EXPECT_TRUE(list.commands.empty()) << "not drawn as a screen canvas too";
  ASSERT_EQ(world.canvases.size(), 1u);
  const WorldCanvas& canvas = world.canvases[0];
  EXPECT_EQ(canvas.sortingOrder, 4);
  ASSERT_EQ(canvas.partCount, 1u);
  // The world list has one level more than the screen list: a canvas names a range of parts, a
  // part a range of indices, and those the vertices.
  const WorldCanvasPart& part = world.parts[canvas.firstPart];
  ASSERT_EQ(part.indexCount, 6u);
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  for (std::uint32_t k = part.firstIndex; k < part.firstIndex + part.indexCount; ++k) {
    const WorldCanvasVertex& v = world.vertices.at(world.indices.at(k));
    x0 = std::min(x0, v.position.x);
    x1 = std::max(x1, v.position.x);
    y0 = std::min(y0, v.position.y);
    y1 = std::max(y1, v.position.y);
    EXPECT_TRUE(Near(v.position.z, 3));
    EXPECT_TRUE(Near(v.color.a, 0.5f)) << "the group above the canvas fades it";
  }
  // 200 x 100 canvas units at a hundredth, moved 50 units right, around the canvas's place.
  EXPECT_TRUE(Near(x0, 0.5f) && Near(x1, 2.5f) && Near(y0, 1.5f) && Near(y1, 2.5f))
      << x0 << ".." << x1 << " x " << y0 << ".." << y1;
  // The centre is that of the drawn board, x = 1 + 50 x 0.01 = 1.5, and not the canvas's own
  // position at x = 1.
  EXPECT_TRUE(Near(canvas.centre.x, 1.5f) && Near(canvas.centre.y, 2.0f));
}

TEST_F(UiDrawListTest, ButtonsTintTheirGraphicByState) {
  Canvas& canvas = MakeCanvas("Canvas", 0);
  Image& image = MakeImage("Ok", canvas.transform(), {100, 40}, {}, {0.5f, 1, 1, 1});
  auto& button = image.sceneObject().AddComponent<Button>();
  button.pressedColor = {0.5f, 0.5f, 0.5f, 1};
  button.highlightedColor = {0.9f, 0.9f, 0.9f, 1};
  button.disabledColor = {0.2f, 0.2f, 0.2f, 0.5f};
  struct Case {
    bool inside, down, interactable;
    InteractiveWidget::SelectionState state;
    Color color;
  };
  using S = InteractiveWidget::SelectionState;
  // The state's colour multiplies the image's own: a red of 0.5 becomes 0.5 x 0.9 = 0.45 when
  // highlighted and 0.5 x 0.2 = 0.1 when disabled, where alpha drops to 0.5 as well.
  const Case cases[] = {
      {false, false, true, S::Normal, {0.5f, 1, 1, 1}},
      {true, false, true, S::Highlighted, {0.45f, 0.9f, 0.9f, 1}},
      {true, true, true, S::Pressed, {0.25f, 0.5f, 0.5f, 1}},
      {true, true, false, S::Disabled, {0.1f, 0.2f, 0.2f, 0.5f}},
  };
  PointerEventData pointer;
  // One button goes through all the cases and keeps its pointer state between them, so each pass
  // sends both an enter or exit and a down or up.
  for (const Case& c : cases) {
    if (c.inside) {
      button.OnPointerEnter(pointer);
    } else {
      button.OnPointerExit(pointer);
    }
    if (c.down) {
      button.OnPointerDown(pointer);
    } else {
      button.OnPointerUp(pointer);
    }
    // In the last case the pointer is inside and pressed, yet the state must be Disabled: not
    // being interactable outranks both.
    button.interactable = c.interactable;
    EXPECT_EQ(button.currentSelectionState(), c.state);
    Build();
    const Color got = FirstVertex(0).color;
    EXPECT_TRUE(Near(got.r, c.color.r) && Near(got.g, c.color.g) && Near(got.a, c.color.a))
        << static_cast<int>(c.state) << ": " << got.r << " " << got.g << " " << got.a;
  }
  button.transition = InteractiveWidget::Transition::None;
  Build();
  // The button is still disabled from the last case, which would give 0.1. With no transition the
  // image's own 0.5 comes through.
  EXPECT_TRUE(Near(FirstVertex(0).color.r, 0.5f));
}

TEST_F(UiDrawListTest, SliderFillFollowsTheValue) {
  Canvas& canvas = MakeCanvas("Canvas", 0);
  RectTransform& bar = MakeRect("Bar", canvas.transform(), {200, 20}, {0, 0});
  auto& slider = bar.sceneObject().AddComponent<Slider>();
  // A Filled fill image stretched over the bar, and a stretched fill on another slider.
  Image& fill = MakeImage("Fill", bar.transform(), {0, 0});
  // With anchors at the parent's corners and a sizeDelta of zero, the fill covers the whole bar.
  auto& fillRect = *fill.sceneObject().GetComponent<RectTransform>();
  fillRect.SetAnchorMin({0, 0});
  fillRect.SetAnchorMax({1, 1});
  fill.type = Image::Type::Filled;
  slider.fillRect = &fillRect;
  slider.SetValue(0.4f);
  // For a Filled image the slider drives the fill amount, and SetValue does so at once, before any
  // Build.
  EXPECT_TRUE(Near(fill.fillAmount(), 0.4f));
  Build();
  ASSERT_EQ(list.commands.size(), 1u);
  // The bar spans x 100 to 300, so a value of 0.4 shows 0.4 x 200 = 80 pixels from its left edge.
  EXPECT_TRUE(Near(Bounds(0).width, 80));
  EXPECT_TRUE(Near(Bounds(0).x, 100));

  // An image that is not Filled cannot be cropped by amount, so the slider moves the fill's
  // anchors instead: 0.25 x 200 = 50 pixels.
  fill.type = Image::Type::Simple;
  slider.SetValue(0.25f);
  Build();
  EXPECT_TRUE(Near(Bounds(0).width, 50));
  EXPECT_TRUE(Near(Bounds(0).x, 100));

  // The handle is anchored at the value, and follows a change of the range at once.
  Image& handle = MakeImage("Handle", bar.transform(), {10, 30});
  slider.handleRect = handle.sceneObject().GetComponent<RectTransform>();
  Build();
  ASSERT_EQ(list.commands.size(), 1u);  // plain images share the command
  // The handle's centre is at 100 + 0.25 x 200 = 150, and half its width of 10 gives 155. The
  // command also holds the fill, which ends at 150, so the right edge is the handle's. No SetValue
  // followed the assignment of handleRect; Build placed it.
  EXPECT_TRUE(Near(Bounds(0).xMax(), 155));
  slider.SetMaxValue(0.5f);  // 0.25 of 0..0.5 is the middle
  EXPECT_TRUE(Near(slider.handleRect->anchorMin().x, 0.5f));
  EXPECT_TRUE(Near(fillRect.anchorMax().x, 0.5f));
}

TEST_F(UiDrawListTest, ASliderFillsFromTheEdgeItsDirectionStartsAt) {
  Canvas& canvas = MakeCanvas("Canvas", 0);
  RectTransform& bar = MakeRect("Bar", canvas.transform(), {200, 100}, {0, 0});
  auto& slider = bar.sceneObject().AddComponent<Slider>();
  // The fill has no Image, so the slider can only work through its anchors, and the test reads
  // those rather than drawn bounds.
  RectTransform& fillRect = MakeRect("Fill", bar.transform(), {0, 0}, {0, 0});
  RectTransform& handleRect = MakeRect("Handle", bar.transform(), {10, 10}, {0, 0});
  handleRect.SetAnchorMin({0.5f, 0.5f});
  handleRect.SetAnchorMax({0.5f, 0.5f});
  slider.fillRect = &fillRect;
  slider.handleRect = &handleRect;
  using D = Slider::Direction;
  struct Case {
    D direction;
    Vector2 fillMin, fillMax, handle;
  };
  // At 0.3 the fill covers 0 to 0.3 from the starting edge, or 0.7 to 1 when the direction is
  // reversed. The handle sits at the fill's moving end and keeps 0.5 on the other axis.
  const Case cases[] = {
      {D::LeftToRight, {0, 0}, {0.3f, 1}, {0.3f, 0.5f}},
      {D::RightToLeft, {0.7f, 0}, {1, 1}, {0.7f, 0.5f}},
      {D::BottomToTop, {0, 0}, {1, 0.3f}, {0.5f, 0.3f}},
      {D::TopToBottom, {0, 0.7f}, {1, 1}, {0.5f, 0.7f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.direction));
    // The slider moves the handle along its own axis only. Without this reset the x of 0.7 left by
    // RightToLeft would still be there when BottomToTop expects 0.5.
    handleRect.SetAnchorMin({0.5f, 0.5f});
    handleRect.SetAnchorMax({0.5f, 0.5f});
    slider.direction = c.direction;
    slider.SetValue(0.3f);
    Build();  // drawing places them when only the direction changed
    EXPECT_TRUE(Near(fillRect.anchorMin().x, c.fillMin.x) &&
                Near(fillRect.anchorMin().y, c.fillMin.y));
    EXPECT_TRUE(Near(fillRect.anchorMax().x, c.fillMax.x) &&
                Near(fillRect.anchorMax().y, c.fillMax.y));
    EXPECT_TRUE(Near(handleRect.anchorMin().x, c.handle.x) &&
                Near(handleRect.anchorMin().y, c.handle.y));
    EXPECT_TRUE(Near(handleRect.anchorMax().x, c.handle.x) &&
                Near(handleRect.anchorMax().y, c.handle.y));
  }
}

TEST_F(UiDrawListTest, TextDrawsGlyphsFromTheAtlasInsideItsRect) {
  Canvas& canvas = MakeCanvas("Canvas", 0);
  RectTransform& rt = MakeRect("Label", canvas.transform(), {300, 60}, {0, 0});
  auto& text = rt.sceneObject().AddComponent<Text>();
  text.text = "加载中 50%";
  text.fontSize = 30;
  text.alignment = TextAlignment::Center;
  text.color = {1, 1, 0, 1};
  Build();
  ASSERT_EQ(list.commands.size(), 1u);
  const UiDrawCommand& glyphs = list.commands[0];
  EXPECT_TRUE(glyphs.alphaOnly);
  const Texture* atlas = engine->Service<TextSystem>().atlas().texture().get();
  EXPECT_EQ(glyphs.texture, atlas);
  // Seven characters, one of them a space, leave six quads in the atlas's single command.
  EXPECT_EQ(glyphs.indexCount, 6u * 6u);  // the space has no ink
  const Rect b = Bounds(0);
  // The bounds are those of the glyphs' ink, which is not exactly centred within the line, hence
  // the wide tolerances.
  EXPECT_NEAR(b.center().x, 200.0f, 3.0f);
  EXPECT_NEAR(b.center().y, 150.0f, 6.0f);
  EXPECT_GT(b.xMin(), 50.0f);
  EXPECT_LT(b.xMax(), 350.0f);
  EXPECT_EQ(FirstVertex(0).color, (Color{1, 1, 0, 1}));

  // A plain image after it joins its command, drawn from the atlas's solid block; a textured
  // one needs a command of its own.
  Image& icon = MakeImage("Icon", canvas.transform(), {10, 10}, {-150, 0});
  Image& picture = MakeImage("Picture", canvas.transform(), {10, 10}, {150, 0});
  picture.sprite = MakeSprite({0, 0, 4, 4}, {4, 4});
  Build();
  ASSERT_EQ(list.commands.size(), 2u);
  EXPECT_EQ(list.commands[0].indexCount, 7u * 6u);
  // The six glyphs use indices 0 to 35, so index 36 is the first one of the icon's quad.
  const UiVertex& plain = list.vertices.at(list.indices.at(36));
  const Vector2 solid = engine->Service<TextSystem>().atlas().SolidUv();
  EXPECT_EQ(plain.uv, solid);
  const int px = static_cast<int>(solid.x * static_cast<float>(atlas->width));
  // The v coordinate runs upwards while the pixel rows are stored from the top, so the row is
  // flipped. The lookup below takes four bytes a pixel, and the offset 3 picks alpha, which must
  // be full for the image to appear solid.
  const int py = atlas->height - 1 - static_cast<int>(solid.y * static_cast<float>(atlas->height));
  EXPECT_EQ(atlas->pixels.at((static_cast<std::size_t>(py) * atlas->width + px) * 4 + 3), 255);
  EXPECT_FALSE(list.commands[1].alphaOnly);
  EXPECT_EQ(list.commands[1].texture, picture.sprite->texture.get());
  // Both images are hidden so that Bounds(0) covers the glyphs alone and can be compared with the
  // width measured earlier.
  picture.sceneObject().SetActive(false);
  icon.sceneObject().SetActive(false);

  // A scaled canvas rasterises at the screen's size: the glyphs stay as wide in pixels.
  canvas.SetScaleFactor(2.0f);
  // 15 units at scale 2 make 30 pixels, the size used at first. The earlier bounds are a copy, so
  // they are still valid after the list is filled again.
  text.fontSize = 15;
  Build();
  EXPECT_NEAR(Bounds(0).width, b.width, 3.0f);
}

TEST_F(UiDrawListTest, InactiveDisabledAndCanvaslessGraphicsAreNotDrawn) {
  Canvas& canvas = MakeCanvas("Canvas", 0);
  Image& shown = MakeImage("Shown", canvas.transform(), {10, 10});
  Image& hidden = MakeImage("Hidden", canvas.transform(), {10, 10});
  hidden.sceneObject().SetActive(false);
  Image& off = MakeImage("Off", canvas.transform(), {10, 10});
  off.SetEnabled(false);
  SceneObject& loose = engine->CreateObject("Loose");
  loose.AddComponent<RectTransform>();
  loose.AddComponent<Image>();
  (void)shown;
  Build();
  ASSERT_EQ(list.commands.size(), 1u);
  // The index count is the real check here. Plain images share a command, so a hidden or disabled
  // one drawn by mistake would still leave one command, but with 12 indices.
  EXPECT_EQ(list.commands[0].indexCount, 6u);
  canvas.SetEnabled(false);
  Build();
  // Disabling the canvas removes everything under it, although the shown image is itself still
  // active and enabled.
  EXPECT_TRUE(list.commands.empty());
}

}  // namespace
}  // namespace engine::testing
