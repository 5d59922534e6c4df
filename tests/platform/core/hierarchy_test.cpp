/*
 * Checks how scene objects combine positions, rotations and scales through their parents, and how
 * they are found by name, path and tag. The quaternion test needs no engine; the other tests share
 * a fixture whose engine is built afresh for each one. Objects are created through the engine,
 * linked through their transforms, and then read back in world or local terms. Most checks follow
 * the call directly, while the scene unloading test runs a frame before it looks.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

void ExpectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(QuaternionTest, EulerAnglesRoundTripAndTurnTheAxes) {
  // In each triple x stays within 90 degrees of zero (350 counts as -10) and the angles lie from 0
  // up to 360. Outside those ranges the same rotation could come back as a different triple.
  for (Vector3 e : {Vector3{0, 0, 0}, Vector3{10, 20, 30}, Vector3{350, 90.5f, 1},
                    Vector3{45, 300, 270}, Vector3{89, 0, 0}}) {
    ExpectNear(Quaternion::Euler(e).eulerAngles(), e);
  }
  ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right());
  ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::right(), Vector3::up());
  ExpectNear(Quaternion::Euler(-90, 0, 0) * Vector3::forward(), Vector3::up());
  ExpectNear(Quaternion::LookRotation({1, 0, 0}) * Vector3::forward(), Vector3::right());
  EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), Quaternion::Euler(0, 90, 0)), 90, 1e-3);
  // The {} start has to act as the identity, or half of a 90 degree turn would not come out as 45.
  ExpectNear(Quaternion::Slerp({}, Quaternion::Euler(0, 90, 0), 0.5f).eulerAngles(), {0, 45, 0});
}

class HierarchyTest : public ::testing::Test {
 protected:
  TestEngine engine;
};

TEST_F(HierarchyTest, WorldValuesComeFromTheParents) {
  SceneObject& parent = engine->CreateObject("parent");
  parent.transform().SetLocalPosition({10, 0, 0});
  parent.transform().SetLocalEulerAngles({0, 90, 0});
  parent.transform().SetLocalScale({2, 2, 2});
  SceneObject& child = engine->CreateObject("child", &parent.transform());
  child.transform().SetLocalPosition({0, 0, 1});
  // The child's (0, 0, 1) is scaled to (0, 0, 2), turned by 90 degrees to (2, 0, 0), then moved by
  // the parent's (10, 0, 0).
  ExpectNear(child.transform().position(), {12, 0, 0});
  ExpectNear(child.transform().lossyScale(), {2, 2, 2});
  ExpectNear(child.transform().eulerAngles(), {0, 90, 0});

  child.transform().SetPosition({10, 4, 0});
  // The way back undoes those steps in reverse: (10, 4, 0) less (10, 0, 0) is (0, 4, 0), the turn
  // about y leaves it alone, and halving gives (0, 2, 0).
  ExpectNear(child.transform().localPosition(), {0, 2, 0});
  ExpectNear(child.transform().InverseTransformPoint({10, 4, 0}), {0, 0, 0});
}

TEST_F(HierarchyTest, ReparentingKeepsWorldValuesOrLocalOnes) {
  SceneObject& a = engine->CreateObject("a");
  a.transform().SetLocalPosition({5, 0, 0});
  SceneObject& b = engine->CreateObject("b");
  b.transform().SetLocalPosition({1, 1, 1});
  ASSERT_TRUE(b.transform().SetParent(&a.transform()));
  ExpectNear(b.transform().position(), {1, 1, 1});
  // By default the world position is kept, so x becomes 1 - 5 = -4.
  ExpectNear(b.transform().localPosition(), {-4, 1, 1});

  SceneObject& c = engine->CreateObject("c");
  c.transform().SetLocalPosition({1, 0, 0});
  // Passing false keeps the local position instead, so the world x becomes 5 + 1 = 6.
  ASSERT_TRUE(c.transform().SetParent(&a.transform(), false));
  ExpectNear(c.transform().position(), {6, 0, 0});

  EXPECT_FALSE(a.transform().SetParent(&b.transform()));  // no cycles
  EXPECT_FALSE(a.transform().SetParent(&a.transform()));
  ASSERT_TRUE(b.transform().SetParent(nullptr));
  EXPECT_EQ(b.transform().parent(), nullptr);
  EXPECT_EQ(engine->Find("b"), &b);
}

TEST_F(HierarchyTest, SiblingOrderAndPathLookup) {
  SceneObject& root = engine->CreateObject("root");
  for (const char* name : {"a", "b", "c"}) engine->CreateObject(name, &root.transform());
  Transform& t = root.transform();
  auto names = [&] {
    std::string s;
    for (int i = 0; i < t.childCount(); ++i) s += t.GetChild(i)->sceneObject().name();
    return s;
  };
  t.GetChild(2)->SetAsFirstSibling();
  EXPECT_EQ(names(), "cab");
  // Index 0 is now c, so this restores the creation order.
  t.GetChild(0)->SetAsLastSibling();
  EXPECT_EQ(names(), "abc");
  t.GetChild(0)->SetSiblingIndex(1);
  EXPECT_EQ(names(), "bac");
  EXPECT_EQ(t.GetChild(1)->GetSiblingIndex(), 1);
  EXPECT_EQ(t.GetChild(5), nullptr);

  SceneObject& deep = engine->CreateObject("deep", t.Find("a"));
  EXPECT_EQ(t.Find("a/deep"), &deep.transform());
  EXPECT_EQ(t.Find("a/missing"), nullptr);
  // A path from the root works with or without the leading slash, and a bare name also finds a
  // nested object.
  EXPECT_EQ(engine->Find("root/a/deep"), &deep);
  EXPECT_EQ(engine->Find("/root/a/deep"), &deep);
  EXPECT_EQ(engine->Find("deep"), &deep);
  EXPECT_EQ(deep.path(), "root/a/deep");
}

TEST_F(HierarchyTest, FindSkipsInactiveAndDestroyedObjects) {
  SceneObject& a = engine->CreateObject("a");
  SceneObject& b = engine->CreateObject("b");
  ASSERT_TRUE(b.SetTag("MainCamera"));
  EXPECT_FALSE(b.SetTag("NoSuchTag"));
  // The refused tag leaves the earlier one in place.
  EXPECT_EQ(engine->FindWithTag("MainCamera"), &b);
  a.SetActive(false);
  EXPECT_EQ(engine->Find("a"), nullptr);
  // Activated again first, so that the next failed lookup can only be due to the destruction,
  // which hides the object before any frame has run.
  a.SetActive(true);
  engine->Destroy(a);
  EXPECT_EQ(engine->Find("a"), nullptr);
  EXPECT_THAT(engine->FindAllWithTag("MainCamera"), ::testing::ElementsAre(&b));
}

TEST_F(HierarchyTest, TagsAndLayersComeFromTheConfiguration) {
  EngineConfig config;
  config.tags = {"Coin"};
  // Layer numbers end at 31, so the entry for 40 is dropped and its name later gives -1. Built-in
  // names such as "UI" stay available beside the configured ones.
  config.layers = {{8, "Coins"}, {40, "Ignored"}};
  TestEngine configured(config);
  EXPECT_TRUE(configured->IsTagDefined("Coin"));
  EXPECT_TRUE(configured->IsTagDefined("Untagged"));
  EXPECT_EQ(configured->NameToLayer("Coins"), 8);
  EXPECT_EQ(configured->NameToLayer("UI"), 5);
  EXPECT_EQ(configured->NameToLayer("Ignored"), -1);
  EXPECT_EQ(configured->LayerToName(0), "Default");
  SceneObject& o = configured->CreateObject("o");
  EXPECT_TRUE(o.SetLayer(8));
  EXPECT_FALSE(o.SetLayer(32));
  EXPECT_EQ(o.layer(), 8);
}

TEST_F(HierarchyTest, KeptObjectsSurviveUnloadingTheirScene) {
  Scene& first = engine->activeScene();
  SceneObject& kept = engine->CreateObject("kept");
  engine->CreateObject("child", &kept.transform());
  engine->KeepAcrossLoads(*engine->Find("kept/child"));  // its top-level object is kept
  engine->CreateObject("gone");
  Scene& second = engine->NewScene("second", -1, "");
  engine->SetActiveScene(second);
  engine->UnloadScene(first);
  engine->Step(0.02);
  EXPECT_NE(engine->Find("kept"), nullptr);
  EXPECT_NE(engine->Find("kept/child"), nullptr);
  EXPECT_EQ(engine->Find("gone"), nullptr);
  EXPECT_EQ(&engine->activeScene(), &second);
  EXPECT_EQ(kept.scene(), &engine->keptScene());
}

}  // namespace
}  // namespace engine::testing
