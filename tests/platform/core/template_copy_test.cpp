#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/asset.h"
#include "platform/core/class_builder.h"
#include "platform/core/engine.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

class Badge : public Asset {
 public:
  std::string_view kind() const override { return "Badge"; }
};

// Holds one field for each kind of value the copy has to treat in its own way: plain data, a
// pointer to an object, to a component, a list of pointers and a shared asset.
class Part : public Component {
 public:
  int hits = 0;
  std::string label;
  Vector3 offset;
  SceneObject* target = nullptr;
  Part* partner = nullptr;
  std::vector<SceneObject*> others;
  std::shared_ptr<Badge> badge;
  int awakes = 0;  // run-time state, not described
  void Awake() override {
    ++awakes;
    // Records the state at the moment of waking; a check made after Instantiate returns could not
    // tell whether the pointer was set before or after Awake.
    seenPartnerInAwake = partner != nullptr;
  }
  bool seenPartnerInAwake = false;
};

class TemplateCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Describe<Part>(engine->classes(), "Part", "Component")
        .Field("hits", &Part::hits)
        .Field("label", &Part::label)
        .Field("offset", &Part::offset)
        .Field("target", &Part::target)
        .Field("partner", &Part::partner)
        .Field("others", &Part::others)
        .Field("badge", &Part::badge);
  }
  TestEngine engine;
};

TEST_F(TemplateCopyTest, CopiesAreDeepIndependentAndPointIntoThemselves) {
  SceneObject& outside = engine->CreateObject("outside");
  std::unique_ptr<SceneObject> tmpl = engine->CreateTemplate("coin");
  // Parenting to the template's transform makes body part of the template, so it stays asleep and
  // is copied along.
  SceneObject& body = engine->CreateObject("body", &tmpl->transform());
  SceneObject& rim = engine->CreateObject("rim", &body.transform());
  rim.SetActive(false);
  ASSERT_TRUE(body.SetTag("MainCamera"));
  body.transform().SetLocalPosition({1, 2, 3});
  Part& rootPart = tmpl->AddComponent<Part>();
  Part& bodyPart = body.AddComponent<Part>();
  bodyPart.SetEnabled(false);
  rootPart.hits = 7;
  rootPart.label = "gold";
  rootPart.offset = {0, 1, 0};
  rootPart.target = &body;
  rootPart.partner = &bodyPart;
  // One entry inside the tree, one outside and one null: the copy must redirect the first, keep
  // the second and third, and preserve the order.
  rootPart.others = {&rim, &outside, nullptr};
  rootPart.badge = std::make_shared<Badge>();
  EXPECT_EQ(rootPart.awakes, 0);  // template objects never awake
  EXPECT_FALSE(tmpl->activeInHierarchy());

  SceneObject& copy = engine->Instantiate(*tmpl);
  Part* copyPart = copy.GetComponent<Part>();
  ASSERT_NE(copyPart, nullptr);
  Transform* copyBody = copy.transform().Find("body");
  ASSERT_NE(copyBody, nullptr);
  Transform* copyRim = copy.transform().Find("body/rim");
  ASSERT_NE(copyRim, nullptr);

  EXPECT_EQ(copyPart->hits, 7);
  EXPECT_EQ(copyPart->label, "gold");
  EXPECT_EQ(copyPart->target, &copyBody->sceneObject());
  EXPECT_EQ(copyPart->partner, copyBody->sceneObject().GetComponent<Part>());
  EXPECT_THAT(copyPart->others, ::testing::ElementsAre(&copyRim->sceneObject(), &outside, nullptr));
  EXPECT_EQ(copyPart->badge, rootPart.badge);  // assets are shared, not copied
  EXPECT_TRUE(copyPart->seenPartnerInAwake);   // fields are set before anything awakes
  // The copy has woken once by the time Instantiate returns, with no Step in between.
  EXPECT_EQ(copyPart->awakes, 1);
  EXPECT_FALSE(copyBody->sceneObject().GetComponent<Part>()->enabled());
  EXPECT_EQ(copyBody->sceneObject().tag(), "MainCamera");
  EXPECT_EQ(copyBody->localPosition(), (Vector3{1, 2, 3}));
  EXPECT_FALSE(copyRim->sceneObject().activeSelf());
  EXPECT_TRUE(copy.activeInHierarchy());

  // Changing the copy afterwards shows that the template shares no plain data with it.
  copyPart->hits = 1;
  copyPart->label = "silver";
  EXPECT_EQ(rootPart.hits, 7);
  EXPECT_EQ(rootPart.label, "gold");
  EXPECT_NE(copy.instanceId(), tmpl->instanceId());

  // A live object can serve as the source too. The new object takes the current value of hits, 1,
  // not the template's 7.
  SceneObject& second = engine->Instantiate(copy, &outside.transform());
  EXPECT_EQ(second.transform().parent(), &outside.transform());
  EXPECT_EQ(second.GetComponent<Part>()->hits, 1);
}

TEST_F(TemplateCopyTest, UndescribedComponentsAreReportedAndLeftOut) {
  class Loose : public Component {};
  std::vector<std::string> errors;
  // The receiver writes to a local vector while the engine belongs to the fixture and outlives it,
  // so it has to be removed before the test ends.
  const int receiver =
      engine->log().AddReceiver([&](const std::string& m, const std::string&, LogLevel level) {
        if (level == LogLevel::Error) errors.push_back(m);
      });
  std::unique_ptr<SceneObject> tmpl = engine->CreateTemplate("t");
  tmpl->AddComponent<Loose>();
  tmpl->AddComponent<Part>();
  // CopyTemplate hands ownership to the caller, while Instantiate returns a reference to an object
  // the engine keeps.
  std::unique_ptr<SceneObject> copy = engine->CopyTemplate(*tmpl);
  engine->log().RemoveReceiver(receiver);
  EXPECT_EQ(copy->components().size(), 1u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], ::testing::HasSubstr("no class description"));
  EXPECT_EQ(engine->ObjectById(copy->instanceId()), copy.get());
  // The id is saved first because reset destroys the object; afterwards the engine must no longer
  // find it.
  const int id = copy->instanceId();
  copy.reset();
  EXPECT_EQ(engine->ObjectById(id), nullptr);
}

}  // namespace
}  // namespace engine::testing
