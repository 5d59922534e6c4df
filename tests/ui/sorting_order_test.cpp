/*
 * Checks how base, offset and batch components turn into sortingOrder values, and what the UI then
 * paints on top. A base hands one number to the offset components in its sub-tree, and each of
 * these writes that number plus its offset to the drawables on its own object; the batch component
 * instead shifts the orders already there by one common amount. The early tests read the orders
 * back, while the last two build a draw list and look at its first texture or at rastered pixels.
 * The fixture gives each test its own engine and its own record of log lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/scene_manager.h"
#include "platform/core/scene_object.h"
#include "platform/platform_classes.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_draw_list_builder.h"
#include "support/test_engine.h"
#include "support/ui_raster.h"
#include "ui/sorting_layer.h"
#include "ui/sorting_order_base.h"
#include "ui/sorting_order_batch.h"
#include "ui/sorting_order_offset.h"
#include "ui/ui_toolkit_classes.h"

namespace {

using engine::Canvas;
using engine::MeshRenderer;
using engine::SceneObject;

class SortingOrderTest : public ::testing::Test {
 protected:
  SortingOrderTest() {
    engine::RegisterPlatformClasses(engine->classes());
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, engine::LogLevel level) {
          // Only warnings get their own prefix; an error would come out as "I " just like an info
          // line.
          lines.push_back((level == engine::LogLevel::Warning ? "W " : "I ") + message);
        });
  }
  // A drawable with a mesh renderer at `order` and an offset component.
  SortingOrderOffset& Drawable(const char* name, SceneObject& parent, int offset, int order = 0) {
    SceneObject& o = engine->CreateObject(name, &parent.transform());
    o.AddComponent<MeshRenderer>().sortingOrder = order;
    auto& c = o.AddComponent<SortingOrderOffset>();
    c.offset = offset;
    return c;
  }
  // Looks the renderer up by its base type and doesn't check for null, so the object must have a
  // renderer, as those made by Drawable do.
  static int OrderOf(const SortingOrderOffset& c) {
    return c.sceneObject().GetComponent<engine::Renderer>()->sortingOrder;
  }

  engine::testing::TestEngine engine;
  std::vector<std::string> lines;
};

TEST_F(SortingOrderTest, OffsetOrderPlacesEveryChildAtBasePlusItsOffset) {
  SceneObject& root = engine->CreateObject("Root");
  auto& base = root.AddComponent<SortingOrderBase>();
  SortingOrderOffset& a = Drawable("A", root, 0);
  SortingOrderOffset& b = Drawable("B", root, 1);
  // C hangs below B, yet its offset counts from the base and not from its parent: 10 + 5 = 15,
  // where adding B's 1 as well would give 16.
  SortingOrderOffset& c = Drawable("C", b.sceneObject(), 5);
  c.sceneObject().SetActive(false);  // inactive ones count too
  base.OffsetOrder(10);
  EXPECT_EQ((std::vector<int>{OrderOf(a), OrderOf(b), OrderOf(c)}), (std::vector<int>{10, 11, 15}));
  base.OffsetOrder(20);  // offsets are not accumulated
  EXPECT_EQ((std::vector<int>{OrderOf(a), OrderOf(b), OrderOf(c)}), (std::vector<int>{20, 21, 25}));
  base.SetOrder(7);
  EXPECT_EQ((std::vector<int>{OrderOf(a), OrderOf(b), OrderOf(c)}), (std::vector<int>{7, 7, 7}));
  // Depth-first order, the root's own offset first.
  ASSERT_EQ(base.children().size(), 3u);
  EXPECT_EQ(base.children()[2].get(), &c);
}

TEST_F(SortingOrderTest, SetOrderRelativeAddsTheOffsetEachTime) {
  SceneObject& root = engine->CreateObject("Root");
  auto& base = root.AddComponent<SortingOrderBase>();
  SortingOrderOffset& d = Drawable("D", root, 2, 10);
  // Works on the order already on the drawable, so repeated calls add up, unlike OffsetOrder: 10 +
  // 2 = 12, then 12 + 2 = 14.
  base.SetOrderRelative();
  base.SetOrderRelative();
  EXPECT_EQ(OrderOf(d), 14);
}

TEST_F(SortingOrderTest, ChildrenAreCollectedOnceAndDestroyedOnesAreSkipped) {
  SceneObject& root = engine->CreateObject("Root");
  auto& base = root.AddComponent<SortingOrderBase>();
  SortingOrderOffset& first = Drawable("First", root, 1);
  SortingOrderOffset& gone = Drawable("Gone", root, 2);
  base.OffsetOrder(5);
  SortingOrderOffset& late = Drawable("Late", root, 3, 99);
  engine->Destroy(gone.sceneObject());
  engine->Step(0.02);
  base.OffsetOrder(40);
  EXPECT_EQ(OrderOf(first), 41);
  EXPECT_EQ(OrderOf(late), 99) << "added after the first call: not in the cached children";
  // The two entries are First and the destroyed Gone. A dead entry stays in the list, so code that
  // walks children() has to test each one before using it.
  EXPECT_EQ(base.children().size(), 2u);
}

TEST_F(SortingOrderTest, EveryDrawableOnTheObjectGetsTheOrder) {
  SceneObject& root = engine->CreateObject("Root");
  auto& base = root.AddComponent<SortingOrderBase>();
  SceneObject& o = engine->CreateObject("Mixed", &root.transform());
  o.AddComponent<engine::RectTransform>();
  auto& canvas = o.AddComponent<Canvas>();
  auto& mesh = o.AddComponent<MeshRenderer>();
  auto& sprite = o.AddComponent<engine::SpriteRenderer>();
  o.AddComponent<SortingOrderOffset>().offset = 3;
  base.OffsetOrder(4);
  EXPECT_EQ(canvas.sortingOrder, 7);
  EXPECT_EQ(mesh.sortingOrder, 7);
  EXPECT_EQ(sprite.sortingOrder, 7);
  // Called without the base, the argument takes the base's place: -10 + 3 = -7. Adding it to the
  // current order of 7 would give -3 instead.
  o.GetComponent<SortingOrderOffset>()->ModifySortingOrder(-10);
  EXPECT_EQ(canvas.sortingOrder, -7);
  EXPECT_EQ(mesh.sortingOrder, -7);
}

TEST_F(SortingOrderTest, SortingLayerSetsTheMeshRendererWhenItStarts) {
  SceneObject& o = engine->CreateObject("Coin");
  auto& mesh = o.AddComponent<MeshRenderer>();
  o.AddComponent<SortingLayer>().sortingOrder = 12;
  // Adding the component and setting its field changes nothing yet; the value reaches the renderer
  // during the next step.
  EXPECT_EQ(mesh.sortingOrder, 0);
  engine->Step(0.02);
  EXPECT_EQ(mesh.sortingOrder, 12);
  // Without a mesh renderer it does nothing.
  engine->CreateObject("Empty").AddComponent<SortingLayer>().sortingOrder = 3;
  engine->Step(0.02);
}

TEST_F(SortingOrderTest, BatchShiftsRenderersThenCanvasesAndLogsEachOne) {
  SceneObject& root = engine->CreateObject("Root");
  auto& batch = root.AddComponent<SortingOrderBatch>();
  SceneObject& a = engine->CreateObject("a", &root.transform());
  a.AddComponent<MeshRenderer>().sortingOrder = 5;
  SceneObject& b = engine->CreateObject("b", &a.transform());
  b.AddComponent<engine::SpriteRenderer>().sortingOrder = -2;
  b.SetActive(false);
  SceneObject& panel = engine->CreateObject("panel", &root.transform());
  panel.AddComponent<engine::RectTransform>();
  panel.AddComponent<Canvas>().sortingOrder = -50;  // not part of the search

  // A shift of zero logs nothing at all, not even the start and end lines.
  batch.ApplyOffsetBy(0);
  EXPECT_TRUE(lines.empty());
  // The lowest renderer order, -2 on b, becomes 0, so everything moves up by 2. Inactive b counts
  // in the search; the canvas at -50 doesn't, or the shift would be 50, but it is moved along with
  // the rest.
  batch.NormalizeSortingOrderToBot();
  EXPECT_EQ(lines, (std::vector<std::string>{"I 开始", "I 处理 a [5]->[7]", "I 处理 b [-2]->[0]",
                                             "I 处理 panel [-50]->[-48]", "I 结束"}));
  lines.clear();
  // Now the highest renderer order becomes 0. That is a at 7, so the shift is -7: b goes from 0 to
  // -7 and the canvas from -48 to -55.
  batch.NormalizeSortingOrderToTop();
  EXPECT_EQ(a.GetComponent<MeshRenderer>()->sortingOrder, 0);
  EXPECT_EQ(b.GetComponent<engine::SpriteRenderer>()->sortingOrder, -7);
  EXPECT_EQ(panel.GetComponent<Canvas>()->sortingOrder, -55);

  for (auto op :
       {&SortingOrderBatch::ShrinkSortingOrdersToBot, &SortingOrderBatch::ShrinkSortingOrdersToTop,
        &SortingOrderBatch::ExpandSortingOrdersToBot,
        &SortingOrderBatch::ExpandSortingOrdersToTop}) {
    lines.clear();
    (batch.*op)();
    EXPECT_EQ(lines, (std::vector<std::string>{"W 功能开发中..."}));
  }
  EXPECT_EQ(a.GetComponent<MeshRenderer>()->sortingOrder, 0);

  // Compares by ascending order: b at -7 comes before a at 0, hence the negative result.
  SortingOrderBatch::RendererComparer compare;
  EXPECT_LT(
      compare.Compare(*b.GetComponent<engine::SpriteRenderer>(), *a.GetComponent<MeshRenderer>()),
      0);
  EXPECT_EQ(compare.Compare(*a.GetComponent<MeshRenderer>(), *a.GetComponent<MeshRenderer>()), 0);
}

TEST_F(SortingOrderTest, WithNoRendererTheNormalisationShiftsByTheSearchStart) {
  SceneObject& root = engine->CreateObject("Root");
  auto& batch = root.AddComponent<SortingOrderBatch>();
  root.AddComponent<engine::RectTransform>();
  auto& canvas = root.AddComponent<Canvas>();
  batch.NormalizeSortingOrderToBot();
  EXPECT_EQ(canvas.sortingOrder, -100000);
  batch.NormalizeSortingOrderToTop();
  EXPECT_EQ(canvas.sortingOrder, 0);
}

// The orders the components set decide which canvas the UI draws on top.
TEST_F(SortingOrderTest, TheUiDrawsSubTreesInTheOrderTheComponentsSet) {
  engine->screen().SetSize(200, 200);
  // The base and the offset sit on the canvas's own object, so OffsetOrder reaches the canvas
  // itself. The image is a child without a canvas and follows it. Each panel gets its own texture,
  // whose address then tells which panel a draw command belongs to.
  auto makePanel = [&](const char* name) -> engine::Image& {
    SceneObject& o = engine->CreateObject(name);
    o.AddComponent<engine::RectTransform>();
    o.AddComponent<Canvas>().FitToScreen();
    o.AddComponent<SortingOrderBase>();
    o.AddComponent<SortingOrderOffset>().offset = 1;
    SceneObject& img = engine->CreateObject("Image", &o.transform());
    img.AddComponent<engine::RectTransform>().sizeDelta = {50, 50};
    auto& image = img.AddComponent<engine::Image>();
    image.sprite = std::make_shared<engine::Sprite>();
    image.sprite->texture = std::make_shared<engine::Texture>();
    return image;
  };
  engine::Image& first = makePanel("First");
  engine::Image& second = makePanel("Second");
  auto drawnFirst = [&]() {
    engine::UiDrawList list;
    engine->Service<engine::UiDrawListBuilder>().Build(list);
    // An ASSERT can't be used in a lambda that returns a value, so the test goes on after a
    // failure and the next line has to cope with an empty list.
    EXPECT_EQ(list.commands.size(), 2u);
    return list.commands.empty() ? nullptr : list.commands.front().texture;
  };
  EXPECT_EQ(drawnFirst(), first.sprite->texture.get());
  // The first command is painted first and so lies underneath. First goes to 10 + 1 = 11, above
  // the untouched Second; later Second goes to 20 + 1 = 21 and the two swap again.
  engine->Find("First")->GetComponent<SortingOrderBase>()->OffsetOrder(10);
  EXPECT_EQ(drawnFirst(), second.sprite->texture.get());
  engine->Find("Second")->GetComponent<SortingOrderBase>()->OffsetOrder(20);
  EXPECT_EQ(drawnFirst(), first.sprite->texture.get());
}

// The sorted sub-trees of the fixture scene, drawn on the CPU: where the panels overlap, the
// sub-tree with the higher base shows, and each badge stays one order above its own panel.
TEST_F(SortingOrderTest, SortedSubTreesOfASceneDrawInTheOrderTheBasesSet) {
  // Has to come before the scene load, which creates the toolkit's components from the scene file.
  RegisterUiToolkitClasses(engine->classes());
  engine->screen().SetSize(400, 300);
  engine->scenes().SetBuildList({std::string(PUSHER_TEST_DATA) + "/scenes/SortedSubTrees.json"});
  engine->scenes().LoadScene(0);
  engine->Step(0.02);
  // Builds a new list and raster for each look, so a changed order shows without another engine
  // step.
  auto draw = [&] {
    engine::UiDrawList list;
    engine->Service<engine::UiDrawListBuilder>().Build(list);
    engine::testing::UiRaster raster(400, 300, 1.0f, engine::Color::black());
    raster.Draw(list);
    return raster;
  };
  // The panels overlap from x 150 to 250; the back badge sits at x 220, the front one at 180.
  struct Look {
    engine::Color overlap, backBadge, frontBadge;
  };
  // Red is the Back panel and yellow its badge; blue is the Front panel and green its badge.
  const engine::Color red{0.9f, 0.2f, 0.2f}, blue{0.2f, 0.3f, 0.9f};
  const engine::Color yellow{1, 0.9f, 0.1f}, green{0.1f, 0.9f, 0.3f};
  auto expect = [&](const Look& look) {
    const engine::testing::UiRaster r = draw();
    auto near = [](engine::Color a, engine::Color b) {
      return std::fabs(a.r - b.r) < 1e-3f && std::fabs(a.g - b.g) < 1e-3f &&
             std::fabs(a.b - b.b) < 1e-3f;
    };
    // This point lies inside both panels but clear of the badges, so it shows which panel is on
    // top. At a badge's point, a panel colour means the badge is covered.
    EXPECT_TRUE(near(r.At(200, 240), look.overlap));
    EXPECT_TRUE(near(r.At(220, 150), look.backBadge));
    EXPECT_TRUE(near(r.At(180, 150), look.frontBadge));
  };
  auto base = [&](const char* name) {
    return engine->Find(name)->GetComponent<SortingOrderBase>();
  };
  // Back 0 (badge 1) under front 5 (badge 6): the back badge is hidden under the front panel.
  expect({blue, blue, green});
  base("Back")->OffsetOrder(10);  // back 10, badge 11: over the whole front sub-tree
  expect({red, yellow, red});
  base("Front")->OffsetOrder(10);  // equal bases: the badges above both panels, front later
  expect({blue, yellow, green});
  // SetOrder drops the badge's offset; OffsetOrder(-1) would leave the badge at 0.
  base("Front")->SetOrder(-1);  // the front panel and its badge at -1: under everything
  expect({red, yellow, red});
}

}  // namespace
