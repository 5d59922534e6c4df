/*
 * Checks the named colours of a material and how renderers move from a shared material to one of
 * their own. Asking a renderer for its material makes a copy on the first call and stores it in
 * the shared slot, so later edits stay with that renderer. Assigning another material to the slot
 * ends that ownership, and the next request copies again.
 */
#include "platform/render/material.h"

#include <gtest/gtest.h>

#include "platform/platform_classes.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/sprite_renderer.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

constexpr Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr Color kBlue{0.0f, 0.0f, 1.0f, 1.0f};

TEST(MaterialTest, KeepsColoursByNameWithWhiteMainColour) {
  Material material;
  EXPECT_EQ(material.kind(), "Material");
  EXPECT_EQ(material.color(), Color::white());
  EXPECT_EQ(material.GetColor("_Color"), Color::white());
  EXPECT_FALSE(material.HasColor("_EmissionColor"));
  // A colour that was never set reads as clear, although white is what the main colour starts
  // with.
  EXPECT_EQ(material.GetColor("_EmissionColor"), Color::clear());
  material.SetColor("_EmissionColor", kBlue);
  material.SetColor(kRed);
  EXPECT_EQ(material.GetColor("_EmissionColor"), kBlue);
  EXPECT_EQ(material.GetColor("_Color"), kRed);
  EXPECT_EQ(material.renderQueue, 2000);
}

class RendererMaterialTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterPlatformClasses(engine->classes()); }
  TestEngine engine;
};

TEST_F(RendererMaterialTest, OwnMaterialEditsDoNotReachOtherRenderers) {
  auto shared = std::make_shared<Material>();
  shared->SetName("coin");
  // This differs from the default queue of 2000, so finding 3000 on the copy shows that the value
  // was carried over.
  shared->renderQueue = 3000;
  auto& first = engine->CreateObject("a").AddComponent<MeshRenderer>();
  auto& second = engine->CreateObject("b").AddComponent<SpriteRenderer>();
  first.sharedMaterial = shared;
  second.sharedMaterial = shared;

  std::shared_ptr<Material> own = first.material();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, shared);
  EXPECT_EQ(own->name(), "coin");
  EXPECT_EQ(own->renderQueue, 3000);
  own->SetColor(kRed);
  own->mainTextureOffset = {0.5f, 0.0f};

  EXPECT_EQ(first.material(), own);  // made once, then kept
  // The copy replaces the shared material in this renderer's slot; the second renderer still
  // points to the original.
  EXPECT_EQ(first.sharedMaterial, own);
  EXPECT_TRUE(first.hasOwnMaterial());
  EXPECT_EQ(shared->color(), Color::white());
  EXPECT_EQ(shared->mainTextureOffset, Vector2::zero());
  EXPECT_EQ(second.sharedMaterial, shared);
  EXPECT_FALSE(second.hasOwnMaterial());

  std::shared_ptr<Material> secondOwn = second.material();
  EXPECT_NE(secondOwn, own);
  // The second copy is taken from the shared material, which the red edit never touched, so it is
  // white.
  EXPECT_EQ(secondOwn->color(), Color::white());
}

TEST_F(RendererMaterialTest, AssigningASharedMaterialDropsTheOwnCopy) {
  auto& renderer = engine->CreateObject("a").AddComponent<MeshRenderer>();
  std::shared_ptr<Material> made = renderer.material();  // none shared: a default one
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->color(), Color::white());

  auto other = std::make_shared<Material>();
  other->SetColor(kBlue);
  // Assigning the slot is enough to give up the earlier copy; no further call is needed.
  renderer.sharedMaterial = other;
  EXPECT_FALSE(renderer.hasOwnMaterial());
  std::shared_ptr<Material> own = renderer.material();
  EXPECT_NE(own, other);
  // The earlier copy is not brought back: a new one is made from the blue material.
  EXPECT_NE(own, made);
  EXPECT_EQ(own->color(), kBlue);
}

}  // namespace
}  // namespace engine::testing
