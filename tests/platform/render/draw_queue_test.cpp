// What the drawing's CPU side finds, culls, orders and batches, without GL.

#include "platform/render/draw_queue.h"

#include <gtest/gtest.h>

#include "platform/platform_classes.h"
#include "platform/render/particle_system.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/world_canvas_source.h"
#include "render_scene.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

class DrawQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPlatformClasses(engine->classes());
    ASSERT_TRUE(engine->screen().SetSize(200, 100));
  }
  const Mesh& quad() { return *engine->Service<BuiltInMeshes>().quad(); }
  BuiltInMeshes& meshes() { return engine->Service<BuiltInMeshes>(); }
  TestEngine engine;
  DrawQueue queue;
};

TEST_F(DrawQueueTest, OnlyWhatACameraCanSeeIsDrawn) {
  Camera& camera = AddCamera(*engine, {0, 0, -10}, {0, 0, 0});
  camera.cullingMask = ~(1 << 9);
  auto material = MakeMaterial(Color::white());
  MeshRenderer& seen = AddMesh(*engine, meshes().box(), material, {0, 0, 0});
  AddMesh(*engine, meshes().box(), material, {0, 0, -20});   // behind the camera
  AddMesh(*engine, meshes().box(), material, {60, 0, 0});    // far off to the side
  AddMesh(*engine, meshes().box(), material, {0, 0, 2000});  // past the far plane
  AddMesh(*engine, meshes().box(), material, {1, 0, 0}).SetEnabled(false);
  AddMesh(*engine, meshes().box(), material, {2, 0, 0}).sceneObject().SetActive(false);
  ASSERT_TRUE(AddMesh(*engine, meshes().box(), material, {3, 0, 0}).sceneObject().SetLayer(9));
  AddMesh(*engine, meshes().box(), material, {4, 0, 0}).mesh = nullptr;  // no mesh
  // A child far away whose parent is scaled and moved into view.
  SceneObject& parent = engine->CreateObject("parent");
  parent.transform().SetPosition({-30, 0, 0});
  MeshRenderer& child = AddMesh(*engine, meshes().box(), material, Vector3::zero());
  child.sceneObject().transform().SetParent(&parent.transform(), false);
  child.sceneObject().transform().SetLocalPosition({28, 0, 0});

  queue.Build(*engine, quad());
  ASSERT_EQ(queue.cameras().size(), 1u);
  ASSERT_EQ(queue.items().size(), 2u);
  EXPECT_EQ(queue.items()[0].mesh, seen.mesh.get());
  EXPECT_NEAR(queue.items()[0].model.at(0, 3) + queue.items()[1].model.at(0, 3), -2.0f, 1e-4f)
      << "the box at x 0 and the child at x -2";
}

TEST_F(DrawQueueTest, OpaqueGroupsByMeshAndMaterialAndTransparentGoesByQueueOrderAndDistance) {
  AddCamera(*engine, {0, 0, -10}, {0, 0, 0});
  auto gold = MakeMaterial({1, 0.8f, 0.2f});
  auto wall = MakeMaterial({0.5f, 0.5f, 0.5f});
  // Interleaved in the scene: coins and walls alternate.
  for (int i = 0; i < 10; ++i) {
    AddMesh(*engine, meshes().cylinder(), gold, {static_cast<float>(i) - 5.0f, 0, 0});
    AddMesh(*engine, meshes().box(), wall, {static_cast<float>(i) - 5.0f, 1, 0});
  }
  auto glass = MakeMaterial({1, 1, 1, 0.5f}, 3000);
  MeshRenderer& nearGlass = AddMesh(*engine, meshes().quad(), glass, {0, 0, -5});
  MeshRenderer& farGlass = AddMesh(*engine, meshes().quad(), glass, {0, 0, 5});
  MeshRenderer& ordered = AddMesh(*engine, meshes().quad(), glass, {0, 0, -6});
  ordered.sortingOrder = 5;
  MeshRenderer& lateQueue =
      AddMesh(*engine, meshes().quad(), MakeMaterial({1, 1, 1, 1}, 3100), {0, 0, -7});
  queue.Build(*engine, quad());

  const auto& items = queue.items();
  const auto& batches = queue.batches();
  ASSERT_EQ(items.size(), 24u);
  // Two opaque batches of ten, then the transparent ones.
  ASSERT_GE(batches.size(), 2u);
  EXPECT_EQ(batches[0].count, 10u);
  EXPECT_EQ(batches[1].count, 10u);
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(items[static_cast<std::size_t>(i)].transparent);
  // Queue 3000 sorting order 0: far then near; then sorting order 5; then queue 3100.
  auto zOf = [&](std::size_t i) { return items[i].model.at(2, 3); };
  EXPECT_FLOAT_EQ(zOf(20), farGlass.transform().position().z);
  EXPECT_FLOAT_EQ(zOf(21), nearGlass.transform().position().z);
  EXPECT_FLOAT_EQ(zOf(22), ordered.transform().position().z);
  EXPECT_FLOAT_EQ(zOf(23), lateQueue.transform().position().z);
  // The three glass quads follow each other and share a draw (instances keep their order); the
  // later queue does not join them.
  ASSERT_EQ(batches.size(), 4u);
  EXPECT_EQ(batches[2].count, 3u);
  EXPECT_EQ(batches[3].count, 1u);
}

TEST_F(DrawQueueTest, CamerasGoInDepthOrderEachWithItsOwnItems) {
  Camera& front = AddCamera(*engine, {0, 0, -10}, {0, 0, 0}, 2.0f);
  Camera& back = AddCamera(*engine, {0, 0, 10}, {0, 180, 0}, -1.0f);
  AddCamera(*engine, {0, 0, 0}, {0, 0, 0}, 0.0f).SetEnabled(false);
  AddMesh(*engine, meshes().box(), MakeMaterial(Color::white()), {0, 0, -5});
  queue.Build(*engine, quad());
  ASSERT_EQ(queue.cameras().size(), 2u);
  EXPECT_EQ(queue.cameras()[0].camera, &back);
  EXPECT_EQ(queue.cameras()[1].camera, &front);
  // Both see the box, from either side.
  EXPECT_EQ(queue.cameras()[0].batchCount, 1u);
  EXPECT_EQ(queue.cameras()[1].batchCount, 1u);
  EXPECT_EQ(queue.items().size(), 2u);
}

TEST_F(DrawQueueTest, SpritesAndParticlesAreTransparentQuadsAndParticlesFaceTheCamera) {
  AddCamera(*engine, {0, 0, -10}, {0, 30, 0});
  SceneObject& spriteObject = engine->CreateObject("sprite");
  spriteObject.transform().SetPosition({-2, 0, -3});
  auto& sprite = spriteObject.AddComponent<SpriteRenderer>();
  sprite.sprite = std::make_shared<Sprite>();
  sprite.sprite->textureSize = {64, 32};
  sprite.sprite->rect = {0, 0, 32, 32};
  sprite.sprite->pixelsPerUnit = 32;
  sprite.color = {1, 0, 0, 1};

  SceneObject& effect = engine->CreateObject("effect");
  effect.transform().SetPosition({0, 0, -3});
  auto& particles = effect.AddComponent<ParticleSystem>();
  particles.rateOverTime = 20;
  particles.startLifetime = 10;
  particles.startColor = {1, 1, 1, 1};
  particles.endColor = {1, 1, 1, 0};
  for (int i = 0; i < 10; ++i) engine->Step(0.05);
  ASSERT_EQ(particles.particleCount(), 10);

  queue.Build(*engine, quad());
  ASSERT_EQ(queue.items().size(), 11u);
  int spriteItems = 0;
  int faded = 0;
  for (const DrawItem& item : queue.items()) {
    EXPECT_TRUE(item.transparent);
    EXPECT_EQ(item.mesh, &quad());
    if (item.mode == 1) {
      ++spriteItems;
      EXPECT_FLOAT_EQ(item.uvRect.width, 0.5f);
      EXPECT_EQ(item.tint, (Color{1, 0, 0, 1}));
    } else {
      EXPECT_EQ(item.mode, 2);
      // The quad's normal (-z) turned with the camera: its x axis is the camera's right.
      const Vector3 right = Vector3{item.model.at(0, 0), item.model.at(1, 0), item.model.at(2, 0)};
      const Vector3 cameraRight = Quaternion::Euler(0, 30, 0) * Vector3::right();
      EXPECT_NEAR(Vector3::Dot(right.normalized(), cameraRight), 1.0f, 1e-4f);
      // All but the newest have started to fade.
      faded += item.tint.a < 1.0f ? 1 : 0;
    }
  }
  EXPECT_EQ(spriteItems, 1);
  EXPECT_GE(faded, 9);
}

// World-space canvases join the transparent items part by part: culled by their layer, ordered
// by sorting order among the sprites, a canvas's parts in its own order even when their own
// bounds would sort them otherwise.
TEST_F(DrawQueueTest, WorldCanvasPartsAreTransparentItemsInTheirCanvasOrder) {
  Camera& camera = AddCamera(*engine, {0, 0, -10}, {0, 0, 0});
  camera.cullingMask = ~(1 << 9);
  Texture glyphs, picture;
  auto source = std::make_shared<WorldCanvasSource>();
  source->fill = [&](WorldCanvasDrawList& list) {
    // Canvas A (sorting order 2): a far part, then a near one on top of it; canvas B on layer 9.
    auto quad = [&list](float z, const Texture* texture, bool alphaOnly) {
      const auto base = static_cast<std::uint32_t>(list.vertices.size());
      for (const Vector2 p : {Vector2{-1, -1}, Vector2{1, -1}, Vector2{1, 1}, Vector2{-1, 1}}) {
        list.vertices.push_back({{p.x, p.y, z}, {0, 0}, {1, 0, 0, 1}});
      }
      list.parts.push_back(
          {texture, alphaOnly, static_cast<std::uint32_t>(list.indices.size()), 6});
      list.indices.insert(list.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    };
    quad(1, &picture, false);
    quad(-1, &glyphs, true);
    list.canvases.push_back({0, 2, {0, 0, 0}, 2.0f, 0, 2});
    quad(0, &picture, false);
    list.canvases.push_back({9, 0, {0, 0, 0}, 2.0f, 2, 1});
  };
  engine->SetService(source);
  auto sprite = std::make_shared<Sprite>();
  sprite->texture = std::make_shared<Texture>();
  sprite->textureSize = {8, 8};
  sprite->rect = {0, 0, 8, 8};
  SceneObject& badge = engine->CreateObject("badge");
  badge.transform().SetPosition({0, 0, -2});  // nearer than the canvas, but of a lower order
  auto& renderer = badge.AddComponent<SpriteRenderer>();
  renderer.sprite = sprite;
  renderer.sortingOrder = 1;

  for (int frame = 0; frame < 2; ++frame) {
    queue.Build(*engine, quad());
    ASSERT_EQ(queue.items().size(), 3u);
    EXPECT_EQ(queue.items()[0].texture, sprite->texture.get());
    const DrawItem& far = queue.items()[1];
    const DrawItem& near = queue.items()[2];
    EXPECT_EQ(far.texture, &picture);
    EXPECT_EQ(far.mode, 1);
    EXPECT_EQ(near.texture, &glyphs);
    EXPECT_EQ(near.mode, 3);
    EXPECT_TRUE(far.transparent && near.transparent);
    EXPECT_EQ(far.sortingOrder, 2);
    ASSERT_EQ(far.mesh->vertices.size(), 4u);
    EXPECT_EQ(far.mesh->indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(near.mesh->colors.size(), 4u);
    EXPECT_FLOAT_EQ(near.mesh->vertices[0].position.z, -1.0f);
  }
}

}  // namespace
}  // namespace engine::testing
