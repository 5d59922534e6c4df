// Drawing through GL in an offscreen window: golden pictures of a table with coins, cameras in
// depth order with viewports and culling masks, and a UI draw list with masks; the ordering and
// blending rules of materials; placeholders for what cannot be drawn.

#include "platform/render/gl/frame_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/core/frame_stats.h"
#include "platform/platform_classes.h"
#include "platform/render/particle_system.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/text_mesh.h"
#include "platform/render/text_mesh_source.h"
#include "platform/render/texture.h"
#include "platform/render/ui_draw_source.h"
#include "platform/tween/tweener.h"
#include "platform/tween/widget_tweens.h"
#include "render_scene.h"
#include "support/golden_image.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

bool Near(Color a, Color b, float tolerance = 0.03f) {
  return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
         std::fabs(a.b - b.b) <= tolerance;
}

std::string Describe(Color c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// A texture of one colour.
std::shared_ptr<Texture> Solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                               std::uint8_t a = 255) {
  auto texture = std::make_shared<Texture>();
  texture->width = w;
  texture->height = h;
  for (int i = 0; i < w * h; ++i) texture->pixels.insert(texture->pixels.end(), {r, g, b, a});
  return texture;
}

// Appends an axis-aligned quad to a draw list as its own command.
void Quad(UiDrawList& list, UiDrawCommand::Kind kind, Rect r, Color color, int stencilRef,
          const Texture* texture = nullptr, bool alphaOnly = false) {
  const auto base = static_cast<std::uint32_t>(list.vertices.size());
  list.vertices.push_back({{r.xMin(), r.yMin()}, {0, 0}, color});
  list.vertices.push_back({{r.xMax(), r.yMin()}, {1, 0}, color});
  list.vertices.push_back({{r.xMax(), r.yMax()}, {1, 1}, color});
  list.vertices.push_back({{r.xMin(), r.yMax()}, {0, 1}, color});
  UiDrawCommand command;
  command.kind = kind;
  command.texture = texture;
  command.alphaOnly = alphaOnly;
  command.stencilRef = stencilRef;
  command.firstIndex = static_cast<std::uint32_t>(list.indices.size());
  command.indexCount = 6;
  list.indices.insert(list.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  list.commands.push_back(command);
}

class FrameRendererTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterPlatformClasses(engine->classes()); }
  TestEngine engine;
};

TEST_F(FrameRendererTest, TableWithCoinsMatchesItsPictureAndDrawsEqualCoinsInOneCall) {
  BuildCoinTable(*engine);
  OffscreenView view(*engine, 96, 128);
  ASSERT_TRUE(view.ok());
  const Image image = view.Frame();
  EXPECT_TRUE(MatchesGolden(image, "table_coins"));
  // Table, two walls (one material), pusher bar, and thirty coins sharing mesh and material.
  const DrawStats& stats = view.host().renderer().stats();
  EXPECT_EQ(stats.sceneDrawCalls, 4);
  EXPECT_EQ(stats.instances, 34);
  // The frame-rate overlay's counter holds the last frame's draw calls.
  EXPECT_EQ(engine->Service<FrameStats>().drawCalls, stats.drawCalls);
}

TEST_F(FrameRendererTest, CamerasDrawInDepthOrderIntoTheirViewportsAndSkipMaskedLayers) {
  BuiltInMeshes& meshes = engine->Service<BuiltInMeshes>();
  // The full-screen camera draws last (higher depth) but clears only depth, so the corner
  // camera's picture shows through where the full-screen camera draws nothing.
  Camera& full = AddCamera(*engine, {0, 0, -5}, {0, 0, 0}, 1.0f);
  full.clearFlags = Camera::ClearFlags::Depth;
  full.cullingMask = ~(1 << 8);
  Camera& corner = AddCamera(*engine, {0, 0, -5}, {0, 0, 0}, 0.0f);
  corner.rect = {0.5f, 0.5f, 0.5f, 0.5f};
  corner.backgroundColor = {0.0f, 0.0f, 1.0f, 1.0f};
  corner.cullingMask = 1 << 8;
  // A red box on the default layer, a green one on layer 8 (only the corner camera sees it).
  AddMesh(*engine, meshes.box(), MakeMaterial({1, 0, 0}, 2000), {-1.2f, 0, 0});
  MeshRenderer& green = AddMesh(*engine, meshes.box(), MakeMaterial({0, 1, 0}), {1.2f, 0, 0});
  ASSERT_TRUE(green.sceneObject().SetLayer(8));
  OffscreenView view(*engine, 64, 64);
  ASSERT_TRUE(view.ok());
  const Image image = view.Frame();
  EXPECT_TRUE(MatchesGolden(image, "cameras_depth_viewport"));
  // Outside the corner viewport nothing cleared the colour: the frame's black.
  EXPECT_TRUE(Near(image.At(2, 62), {0, 0, 0})) << Describe(image.At(2, 62));
  // Inside it, the corner camera's blue background.
  EXPECT_TRUE(Near(image.At(62, 2), {0, 0, 1})) << Describe(image.At(62, 2));
  // The red box (seen by the full-screen camera only) is left of the centre; the green one is
  // never drawn by the full-screen camera, so the lower right stays black.
  const Color left = image.At(20, 32);
  EXPECT_GT(left.r, 0.3f);
  EXPECT_LT(left.g, 0.05f);
  EXPECT_TRUE(Near(image.At(44, 44), {0, 0, 0})) << Describe(image.At(44, 44));

  // With the depths swapped, the corner camera draws last and covers its quarter in blue, red
  // box or not.
  full.depth = 0.0f;
  corner.depth = 1.0f;
  const Image swapped = view.Frame();
  for (const auto& [x, y] : {std::pair{40, 8}, std::pair{56, 24}}) {
    const Color c = swapped.At(x, y);
    EXPECT_LT(c.r, 0.05f) << x << "," << y << " " << Describe(c);
  }
}

TEST_F(FrameRendererTest, TransparentMaterialsBlendInRenderQueueOrderAndFadingShows) {
  BuiltInMeshes& meshes = engine->Service<BuiltInMeshes>();
  AddCamera(*engine, {0, 0, -5}, {0, 0, 0}).backgroundColor = {0, 0, 0, 1};
  SceneObject& sun = engine->CreateObject("Sun");
  sun.transform().SetEulerAngles({0, 0, 0});
  sun.AddComponent<Light>().ambient = {0, 0, 0, 1};
  // Unlit so that the colours are the materials' own.
  auto opaque = MakeMaterial({1, 0, 0});
  opaque->shaderName = "Unlit/Color";
  AddMesh(*engine, meshes.quad(), opaque, {0, 0, 1}, {6, 6, 1});
  // Two half-transparent quads in the same plane in front: the higher queue draws on top,
  // whatever the scene order.
  auto blueTop = MakeMaterial({0, 0, 1, 0.5f}, 3001);
  blueTop->shaderName = "Unlit/Transparent";
  auto greenBelow = MakeMaterial({0, 1, 0, 0.5f}, 3000);
  greenBelow->shaderName = "Unlit/Transparent";
  AddMesh(*engine, meshes.quad(), blueTop, {0, 0, 0}, {2, 2, 1});
  AddMesh(*engine, meshes.quad(), greenBelow, {0, 0, 0}, {2, 2, 1});
  OffscreenView view(*engine, 32, 32);
  ASSERT_TRUE(view.ok());
  Image image = view.Frame();
  // Red, then green at half, then blue at half: (0.25, 0.25, 0.5).
  EXPECT_TRUE(Near(image.At(16, 16), {0.25f, 0.25f, 0.5f})) << Describe(image.At(16, 16));
  blueTop->renderQueue = 2999;
  image = view.Frame();
  EXPECT_TRUE(Near(image.At(16, 16), {0.25f, 0.5f, 0.25f})) << Describe(image.At(16, 16));

  // A material tween fading the opaque red quad out shows frame by frame.
  Tweener& tweener = engine->Service<Tweener>();
  TweenAlpha(tweener, opaque, 0.0f, 1.0f);
  for (int i = 0; i < 5; ++i) image = view.Frame(0.1);
  const float halfway = image.At(2, 2).r;
  // Partly faded (the tween eases, so not exactly half).
  EXPECT_GT(halfway, 0.1f);
  EXPECT_LT(halfway, 0.9f);
  for (int i = 0; i < 6; ++i) image = view.Frame(0.1);
  EXPECT_LT(image.At(2, 2).r, 0.02f);
}

TEST_F(FrameRendererTest, UiDrawListWithMasksMatchesItsPicture) {
  OffscreenView view(*engine, 64, 64);
  ASSERT_TRUE(view.ok());
  auto glyphs = Solid(2, 2, 255, 255, 255, 128);  // half coverage in alpha
  auto picture = Solid(2, 2, 255, 128, 0);
  UiDrawList list;
  using Kind = UiDrawCommand::Kind;
  Quad(list, Kind::Draw, {4, 4, 56, 56}, {0.3f, 0.3f, 0.3f, 1}, 0);         // panel
  Quad(list, Kind::PushMask, {8, 8, 24, 48}, Color::white(), 0);            // mask opens
  Quad(list, Kind::Draw, {0, 20, 64, 24}, {1, 1, 1, 1}, 1, picture.get());  // clipped to mask
  Quad(list, Kind::PushMask, {8, 40, 12, 12}, Color::white(), 1);           // nested mask
  Quad(list, Kind::Draw, {0, 0, 64, 64}, {0, 1, 0, 1}, 2);                  // only inside both
  Quad(list, Kind::PopMask, {8, 40, 12, 12}, Color::white(), 2);
  Quad(list, Kind::PopMask, {8, 8, 24, 48}, Color::white(), 1);
  // Alpha-only text-like quad: the tint's colour, half its alpha.
  Quad(list, Kind::Draw, {40, 8, 16, 16}, {0, 0, 1, 1}, 0, glyphs.get(), true);
  view.host().renderer().SetUiListOverride(&list);
  const Image image = view.Frame();
  EXPECT_TRUE(MatchesGolden(image, "ui_mask"));
  // Rows from the top: y_top = 63 - y.
  EXPECT_TRUE(Near(image.At(20, 63 - 30), {1.0f, 0.5f, 0.0f})) << "inside the mask";
  EXPECT_TRUE(Near(image.At(45, 63 - 30), {0.3f, 0.3f, 0.3f})) << "picture clipped outside";
  EXPECT_TRUE(Near(image.At(12, 63 - 45), {0, 1, 0})) << "inside both masks";
  EXPECT_TRUE(Near(image.At(26, 63 - 45), {0.3f, 0.3f, 0.3f})) << "outside the nested mask";
  EXPECT_TRUE(Near(image.At(48, 63 - 16), {0.15f, 0.15f, 0.65f})) << Describe(image.At(48, 47));
}

TEST_F(FrameRendererTest, UiSourceFillsTheListEachFrameAndEditedTexturesAreUploadedAgain) {
  OffscreenView view(*engine, 16, 16);
  ASSERT_TRUE(view.ok());
  auto texture = Solid(1, 1, 255, 0, 0);
  int fills = 0;
  engine->SetService(std::make_shared<UiDrawSource>(UiDrawSource{[&](UiDrawList& list) {
    ++fills;
    EXPECT_TRUE(list.commands.empty());
    Quad(list, UiDrawCommand::Kind::Draw, {0, 0, 16, 16}, Color::white(), 0, texture.get());
  }}));
  EXPECT_TRUE(Near(view.Frame().At(8, 8), {1, 0, 0}));
  texture->pixels = {0, 255, 0, 255};
  // Not re-uploaded until the revision says so.
  EXPECT_TRUE(Near(view.Frame().At(8, 8), {1, 0, 0}));
  ++texture->revision;
  EXPECT_TRUE(Near(view.Frame().At(8, 8), {0, 1, 0}));
  EXPECT_EQ(fills, 3);
}

TEST_F(FrameRendererTest, SpritesShowTheirPartOfTheTextureTintedAndParticlesShow) {
  AddCamera(*engine, {0, 0, -5}, {0, 0, 0}).backgroundColor = {0, 0, 0, 1};
  // A 2 x 1 texture, red on the left and green on the right; the sprite is its right half.
  auto texture = std::make_shared<Texture>();
  texture->width = 2;
  texture->height = 1;
  texture->pixels = {255, 0, 0, 255, 0, 255, 0, 255};
  auto sprite = std::make_shared<Sprite>();
  sprite->texture = texture;
  sprite->textureSize = {2, 1};
  sprite->rect = {1, 0, 1, 1};
  sprite->pixelsPerUnit = 0.5f;  // two world units a side
  SceneObject& left = engine->CreateObject("sprite");
  left.transform().SetPosition({-1.5f, 0, 0});
  auto& renderer = left.AddComponent<SpriteRenderer>();
  renderer.sprite = sprite;
  renderer.color = {1, 1, 1, 0.5f};
  // A burst of big white particles on the right.
  SceneObject& effect = engine->CreateObject("effect");
  effect.transform().SetPosition({1.5f, 0, 0});
  auto& particles = effect.AddComponent<ParticleSystem>();
  particles.rateOverTime = 50;
  particles.startSpeed = 0;
  particles.startSize = 1.5f;
  particles.startLifetime = 10;
  OffscreenView view(*engine, 64, 32);
  ASSERT_TRUE(view.ok());
  Image image;
  for (int i = 0; i < 3; ++i) image = view.Frame(0.1);
  ASSERT_GT(particles.particleCount(), 0);
  // World x -1.44 and 1.44 at the sprite's and the particles' depth.
  EXPECT_TRUE(Near(image.At(24, 16), {0, 0.5f, 0})) << Describe(image.At(24, 16));
  EXPECT_GT(image.At(40, 16).r, 0.9f) << Describe(image.At(40, 16));
  EXPECT_TRUE(Near(image.At(32, 16), {0, 0, 0})) << "between them";
}

TEST_F(FrameRendererTest, TextMeshesDrawTheGlyphsTheTextSourceLaysOutInTheirColour) {
  AddCamera(*engine, {0, 0, -5}, {0, 0, 0}).backgroundColor = {0, 0, 0, 1};
  SceneObject& label = engine->CreateObject("label");
  auto& text = label.AddComponent<TextMesh>();
  text.text = "7";
  text.color = {0, 1, 0, 1};
  OffscreenView view(*engine, 32, 32);
  ASSERT_TRUE(view.ok());
  EXPECT_TRUE(Near(view.Frame().At(16, 16), {0, 0, 0})) << "no text source, no text";
  // A stand-in layout: one glyph quad of half coverage over the middle of the view.
  auto atlas = Solid(1, 1, 255, 255, 255, 128);
  int calls = 0;
  engine->SetService(std::make_shared<TextMeshSource>(
      TextMeshSource{[&](const TextMesh& mesh, TextMeshGlyphs& glyphs) {
        ++calls;
        EXPECT_EQ(&mesh, &text);
        EXPECT_TRUE(glyphs.vertices.empty());
        for (const Vector2 p : {Vector2{-1, -1}, Vector2{1, -1}, Vector2{1, 1}, Vector2{-1, 1}}) {
          glyphs.vertices.push_back({{p.x, p.y, 0}, {0, 0, -1}, {0.5f, 0.5f}});
        }
        glyphs.indices = {0, 1, 2, 0, 2, 3};
        glyphs.atlas = atlas.get();
        return true;
      }}));
  EXPECT_TRUE(Near(view.Frame().At(16, 16), {0, 0.5f, 0})) << Describe(view.Read().At(16, 16));
  EXPECT_TRUE(Near(view.Read().At(1, 1), {0, 0, 0}));
  text.text.clear();
  EXPECT_TRUE(Near(view.Frame().At(16, 16), {0, 0, 0})) << "an empty text draws nothing";
  EXPECT_EQ(calls, 1);
}

TEST_F(FrameRendererTest, WhatCannotBeDrawnShowsAPlaceholderWithOneLogLineAndTheFrameGoesOn) {
  BuiltInMeshes& meshes = engine->Service<BuiltInMeshes>();
  AddCamera(*engine, {0, 0, -5}, {0, 0, 0}).backgroundColor = {0, 0, 0, 1};
  // A texture that never decoded (no pixels) and a mesh whose indices name missing vertices.
  auto broken = std::make_shared<Texture>();
  broken->SetName("cover.png");
  broken->width = broken->height = 4;
  auto material = MakeMaterial(Color::white());
  material->shaderName = "Unlit/Texture";
  material->mainTexture = broken;
  AddMesh(*engine, meshes.quad(), material, {-1.5f, 0, 0}, {2, 2, 1});
  auto badMesh = std::make_shared<Mesh>();
  badMesh->SetName("lid.glb");
  badMesh->vertices.resize(3);
  badMesh->indices = {0, 1, 7};
  badMesh->RecalculateBounds();
  AddMesh(*engine, badMesh, MakeMaterial({0, 1, 0}), {1.5f, 0, 0});
  // A UI command whose indices run past the list.
  UiDrawList list;
  Quad(list, UiDrawCommand::Kind::Draw, {0, 0, 4, 4}, Color::white(), 0);
  list.commands.back().indexCount = 60;
  OffscreenView view(*engine, 64, 32);
  ASSERT_TRUE(view.ok());
  view.host().renderer().SetUiListOverride(&list);
  engine->log().SetErrorsToStderr(false);
  std::vector<std::string> errors;
  engine->log().AddReceiver([&](const std::string& message, const std::string&, LogLevel level) {
    if (level == LogLevel::Error) errors.push_back(message);
  });
  view.Frame();
  const Image image = view.Frame();
  // One line each, whatever order the drawing met them in.
  ASSERT_EQ(errors.size(), 3u);
  std::sort(errors.begin(), errors.end());
  EXPECT_NE(errors[0].find("UI draw command 0"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("mesh 'lid.glb'"), std::string::npos) << errors[1];
  EXPECT_NE(errors[2].find("texture 'cover.png'"), std::string::npos) << errors[2];
  // Magenta shows at both places (the check pattern has magenta and black cells).
  auto hasMagenta = [&](int x0, int x1) {
    for (int y = 0; y < 32; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (Near(image.At(x, y), {1, 0, 1}, 0.1f)) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(hasMagenta(0, 32));
  EXPECT_TRUE(hasMagenta(32, 64));
}

TEST_F(FrameRendererTest, ARefusedShaderIsLoggedOnceAndDrawsMagenta) {
  BuiltInMeshes& meshes = engine->Service<BuiltInMeshes>();
  AddCamera(*engine, {0, 0, -5}, {0, 0, 0}).backgroundColor = {0, 0, 0, 1};
  AddMesh(*engine, meshes.box(), MakeMaterial({0, 1, 0}), {0, 0, 0}, {3, 3, 3});
  OffscreenView view(*engine, 16, 16);
  ASSERT_TRUE(view.ok());
  engine->log().SetErrorsToStderr(false);
  std::vector<std::string> errors;
  engine->log().AddReceiver([&](const std::string& message, const std::string&, LogLevel level) {
    if (level == LogLevel::Error) errors.push_back(message);
  });
  ScenePass& pass = view.host().renderer().scenePass();
  pass.RebuildProgram("#version 330 core\nvoid main() { not glsl }", "#version 330 core\n");
  EXPECT_TRUE(pass.usingPlaceholderProgram());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("vertex shader refused"), std::string::npos) << errors[0];
  EXPECT_TRUE(Near(view.Frame().At(8, 8), {1, 0, 1}));
  EXPECT_TRUE(Near(view.Frame().At(8, 8), {1, 0, 1}));
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
}  // namespace engine::testing
