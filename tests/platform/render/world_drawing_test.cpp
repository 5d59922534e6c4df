// What the UI and text layers put in the 3D view, drawn through GL with the real layers
// connected (ConnectDrawingSources): world-space canvases among the scene's meshes, and text
// meshes with Latin and CJK glyphs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/drawing_sources.h"
#include "platform/platform_classes.h"
#include "platform/render/text_mesh.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "render_scene.h"
#include "support/golden_image.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

bool Near(Color a, Color b, float tolerance = 0.06f) {
  return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
         std::fabs(a.b - b.b) <= tolerance;
}

std::string Describe(Color c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

class WorldDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPlatformClasses(engine->classes());
    ConnectDrawingSources(*engine);
  }

  // A world-space canvas of `size` units (before `scale`) at `position`.
  Canvas& WorldCanvas(const std::string& name, Vector3 position, Vector2 size, float scale,
                      int sortingOrder, Vector3 euler = Vector3::zero()) {
    SceneObject& o = engine->CreateObject(name);
    auto& rt = o.AddComponent<RectTransform>();
    auto& canvas = o.AddComponent<Canvas>();
    canvas.SetRenderMode(Canvas::RenderMode::WorldSpace);
    canvas.sortingOrder = sortingOrder;
    rt.sizeDelta = size;
    o.transform().SetPosition(position);
    o.transform().SetEulerAngles(euler);
    o.transform().SetLocalScale({scale, scale, scale});
    return canvas;
  }
  engine::Image& AddImage(Transform& parent, Vector2 size, Vector2 position, Color color) {
    SceneObject& o = engine->CreateObject("Image", &parent);
    auto& rt = o.AddComponent<RectTransform>();
    rt.sizeDelta = size;
    rt.SetAnchoredPosition(position);
    auto& image = o.AddComponent<engine::Image>();
    image.color = color;
    return image;
  }

  TestEngine engine;
};

// Screen 128 x 128, camera at z = -10 looking along +z: a world-space canvas of 4 x 3 units
// at z = 0 holds a red panel with a yellow inset and white text; a blue box stands in front of
// its left part and a green box behind its right part; a second canvas, half transparent and
// with a higher sorting order, overlaps the first at the same distance and blends over it.
TEST_F(WorldDrawingTest, WorldSpaceCanvasesDrawThroughTheCameraDepthTestedAndSorted) {
  Camera& camera = AddCamera(*engine, {0, 0, -10}, {0, 0, 0});
  camera.backgroundColor = {0.1f, 0.1f, 0.1f, 1};
  camera.fieldOfView = 40;
  auto shared = engine->Service<BuiltInMeshes>().box();
  AddMesh(*engine, shared, MakeMaterial({0, 0, 1, 1}), {-1.5f, 0, -1}, {0.8f, 0.8f, 0.8f});
  AddMesh(*engine, shared, MakeMaterial({0, 1, 0, 1}), {1.8f, 0, 2}, {1.5f, 4.5f, 0.5f});
  Canvas& back = WorldCanvas("Panel", {0, 0, 0}, {400, 300}, 0.01f, 0);
  AddImage(back.transform(), {400, 300}, {}, {1, 0, 0, 1});
  AddImage(back.transform(), {200, 80}, {0, -90}, {1, 1, 0, 1});
  SceneObject& label = engine->CreateObject("Label", &back.transform());
  auto& labelRect = label.AddComponent<RectTransform>();
  labelRect.sizeDelta = {380, 100};
  labelRect.SetAnchoredPosition({0, 80});
  auto& text = label.AddComponent<Text>();
  text.text = "WIN";
  text.fontSize = 80;
  text.alignment = TextAlignment::Center;
  text.color = {1, 1, 1, 1};
  Canvas& front = WorldCanvas("Badge", {-0.5f, -1.0f, 0.0f}, {150, 150}, 0.01f, 5);
  AddImage(front.transform(), {150, 150}, {}, {1, 1, 1, 0.5f});
  engine->screen().SetSize(128, 128);
  OffscreenView view(*engine, 128, 128);
  ASSERT_TRUE(view.ok());
  const Image image = view.Frame();
  EXPECT_TRUE(MatchesGolden(image, "world_canvas"));
  // The panel is where the camera puts it, in its own colour.
  EXPECT_TRUE(Near(image.At(80, 50), {1, 0, 0})) << Describe(image.At(80, 50));
  // In front of the panel the blue box hides it; behind it the green box is hidden.
  EXPECT_TRUE(Near(image.At(37, 64), {0, 0, 1}, 0.5f)) << Describe(image.At(37, 64));
  EXPECT_LT(image.At(96, 64).g, 0.3f) << Describe(image.At(96, 64));
  // The half-white badge, sorted after the panel, blends over its yellow inset.
  EXPECT_TRUE(Near(image.At(58, 78), {1, 1, 0.5f})) << Describe(image.At(58, 78));
  // The green box shows where the panel does not reach.
  EXPECT_TRUE(Near(image.At(92, 34), {0, 1, 0}, 0.5f)) << Describe(image.At(92, 34));
}

// A text mesh in 3D with the real text layout: Latin and CJK glyphs, upright and read left to
// right by a camera that looks at its front, as large as its font size times character size.
TEST_F(WorldDrawingTest, TextMeshesShowLatinAndCjkGlyphsUprightAtTheirSize) {
  Camera& camera = AddCamera(*engine, {0, 0, -10}, {0, 0, 0});
  camera.backgroundColor = {0, 0, 0.2f, 1};
  camera.orthographic = true;
  camera.orthographicSize = 2;  // 4 units over 64 pixels
  SceneObject& object = engine->CreateObject("Score");
  auto& text = object.AddComponent<TextMesh>();
  text.text = "Win 金币";
  text.fontSize = 10;
  text.characterSize = 0.1f;  // one unit per line of text
  text.color = {1, 1, 0, 1};
  engine->screen().SetSize(160, 64);
  OffscreenView view(*engine, 160, 64);
  ASSERT_TRUE(view.ok());
  const Image image = view.Frame();
  EXPECT_TRUE(MatchesGolden(image, "text_mesh_cjk"));
  // The lit box of the glyphs: one unit of font size is 16 pixels, so the line is about as
  // high as a CJK glyph (0.8 to 1 unit), centred on the view, and about 4.2 units wide (W, i,
  // n and a space in proportional widths, two CJK glyphs of one unit).
  int top = image.height, bottom = -1, left = image.width, right = -1;
  auto lit = [&image](int x, int y) {
    const Color c = image.At(x, y);
    return c.r > 0.5f && c.g > 0.5f;
  };
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (!lit(x, y)) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  ASSERT_GE(bottom, 0) << "no text drawn";
  const int height = bottom - top + 1;
  EXPECT_GE(height, 12);
  EXPECT_LE(height, 18);
  EXPECT_NEAR((top + bottom) / 2.0, 32.0, 3.0);
  EXPECT_NEAR((left + right) / 2.0, 80.0, 4.0);
  EXPECT_GE(right - left, 56);
  EXPECT_LE(right - left, 76);
  // Read from the front: the CJK glyphs (denser) on the right, and the Latin ones upright, their
  // lower half (x-height letters) fuller than their upper half.
  const int middleX = (left + right) / 2, middleY = (top + bottom) / 2;
  int leftLit = 0, rightLit = 0, latinUpper = 0, latinLower = 0;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      if (!lit(x, y)) continue;
      (x < middleX ? leftLit : rightLit) += 1;
      if (x < left + (right - left) / 3) (y < middleY ? latinUpper : latinLower) += 1;
    }
  }
  EXPECT_GT(rightLit, leftLit);
  EXPECT_GT(latinLower, latinUpper);
}

}  // namespace
}  // namespace engine::testing
