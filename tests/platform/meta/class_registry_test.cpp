/*
 * Describes small component classes to the engine's class registry and checks what can then be
 * done with them by name. Describe ties a class name and its base to member pointers, or to a
 * getter and setter pair; lookups return a ClassInfo whose fields read and write an object through
 * Value. The fixture describes its classes before each test, bases first, because the registry
 * refuses a class whose base it does not know.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/class_builder.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

enum class Mode { Off, On };

class Widget : public Component {
 public:
  int count = 0;
  float speed = 0;
  bool on = false;
  Mode mode = Mode::Off;
  Color tint;
  std::vector<std::string> names;
  float scale() const { return scale_; }
  // Negative values become 0. The registry writes through this setter, so the rule holds for
  // values set by field name too.
  void SetScale(float s) { scale_ = s < 0 ? 0 : s; }

 private:
  float scale_ = 1;
};

// A component that is not a Widget, for the check that the buddy field refuses it.
class Other : public Component {};

class Gadget : public Widget {
 public:
  Widget* buddy = nullptr;
};

class ClassRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Describe<Widget>(engine->classes(), "Widget", "Component")
        .Field("count", &Widget::count)
        .Field("speed", &Widget::speed)
        .Field("on", &Widget::on)
        .Field("mode", &Widget::mode)
        .Field("tint", &Widget::tint)
        .Field("names", &Widget::names)
        .Property("scale", &Widget::scale, &Widget::SetScale);
    // Has to follow Widget, which it names as its base. Component is not described here, so it
    // must already be in the registry.
    Describe<Gadget>(engine->classes(), "Gadget", "Widget").Field("buddy", &Gadget::buddy);
  }
  TestEngine engine;
};

TEST_F(ClassRegistryTest, DescribesFieldsWithTheirTypesThroughTheBases) {
  const ClassInfo* gadget = engine->classes().Find("Gadget");
  ASSERT_NE(gadget, nullptr);
  EXPECT_EQ(engine->classes().Find<Gadget>(), gadget);
  EXPECT_TRUE(gadget->IsA(*engine->classes().Find("Component")));
  EXPECT_FALSE(engine->classes().Find("Widget")->IsA(*gadget));
  std::vector<std::string> names;
  for (const FieldInfo* f : gadget->AllFields()) names.push_back(f->name);
  // Inherited fields come first, each class in the order of its description, with the property
  // among them like a plain field.
  EXPECT_THAT(names, ::testing::ElementsAre("count", "speed", "on", "mode", "tint", "names",
                                            "scale", "buddy"));
  struct Expect {
    const char* field;
    ValueType type;
  };
  for (Expect e : {Expect{"count", ValueType::Int}, Expect{"speed", ValueType::Float},
                   Expect{"on", ValueType::Bool}, Expect{"mode", ValueType::Int},
                   Expect{"tint", ValueType::Color}, Expect{"names", ValueType::List},
                   Expect{"scale", ValueType::Float}, Expect{"buddy", ValueType::Component}}) {
    ASSERT_NE(gadget->FindField(e.field), nullptr) << e.field;
    EXPECT_EQ(gadget->FindField(e.field)->type, e.type) << e.field;
  }
  EXPECT_EQ(gadget->FindField("names")->elementType, ValueType::String);
  EXPECT_EQ(gadget->FindField("missing"), nullptr);
}

TEST_F(ClassRegistryTest, FieldsReadAndWriteThroughValues) {
  SceneObject& o = engine->CreateObject("o");
  Component* c = o.AddComponent("Gadget");
  ASSERT_NE(c, nullptr);
  auto& g = static_cast<Gadget&>(*c);
  const ClassInfo& info = *c->classInfo();
  info.FindField("count")->set(g, Value(2.9));  // a float for an int field truncates
  info.FindField("mode")->set(g, Value(1));
  info.FindField("scale")->set(g, Value(-3.0));  // the setter's rule applies
  info.FindField("names")->set(g, Value(ValueList{Value("a"), Value("b")}));
  Widget& other = o.AddComponent<Widget>();
  // The cast makes the Value hold a Component pointer, the type under which the buddy field is
  // registered.
  info.FindField("buddy")->set(g, Value(static_cast<Component*>(&other)));
  EXPECT_EQ(g.count, 2);
  EXPECT_EQ(g.mode, Mode::On);
  EXPECT_EQ(g.scale(), 0);
  EXPECT_THAT(g.names, ::testing::ElementsAre("a", "b"));
  EXPECT_EQ(g.buddy, &other);
  // The int member is read back as a 64-bit integer Value.
  EXPECT_EQ(info.FindField("count")->get(g), Value(std::int64_t{2}));
  EXPECT_TRUE(info.FindField("buddy")->accepts(other));
  EXPECT_FALSE(info.FindField("buddy")->accepts(o.AddComponent<Other>()));
  // Both g and other fit the name; g comes back because it was added first and a Gadget counts as
  // a Widget.
  EXPECT_EQ(o.GetComponent("Widget"), &g);  // by class name, counting bases
}

TEST_F(ClassRegistryTest, DescribingTwiceKeepsTheFirstAndUnknownBasesAreRefused) {
  ClassInfo& again = engine->classes().Add("Widget", typeid(Widget), "Component");
  EXPECT_EQ(&again, engine->classes().Find("Widget"));
  EXPECT_THROW(engine->classes().Add("Orphan", typeid(int), "NoSuchBase"), std::logic_error);
  EXPECT_EQ(engine->classes().Find("Component")->create, nullptr);  // abstract root
}

}  // namespace
}  // namespace engine::testing
