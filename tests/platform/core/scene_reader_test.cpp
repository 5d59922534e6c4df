/*
 * Checks how scene JSON becomes detached object trees, and which message comes back when it
 * cannot. There are three ways in: Reader() parses text directly, ReadTemplate reads a single
 * tree, and LoadScene goes through the build list and files on disk. The fixture describes its
 * component types in the engine's class registry, and those descriptions connect a JSON key to a
 * C++ member. Two parameterised suites hold the accepted value forms and the rejected files. The
 * second loads a good scene first, so a failed load has something it could damage.
 */
#include "platform/core/scene_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/core/asset.h"
#include "platform/core/class_builder.h"
#include "platform/core/engine.h"
#include "platform/core/scene_manager.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class TestSprite : public Asset {
 public:
  std::string_view kind() const override { return "Sprite"; }
};

// An asset of a kind that the sprite field cannot hold. The engine's resolver returns it for
// "beep", which produces the error about an asset of the wrong kind.
class TestSound : public Asset {
 public:
  std::string_view kind() const override { return "Sound"; }
};

// Carries no fields. It gives component references a second type to select, so that they can match
// it or fail to fit.
class Marker : public Component {};

// The pure virtual method means no instance can be created. It is still registered, so a file
// naming it gets the error about an abstract type rather than an unknown one.
class AbstractThing : public Component {
 public:
  virtual void Act() = 0;
};

// Holds one member for each kind of value the tests read from JSON, with defaults that differ from
// the values in AllKinds.json, so a field that was skipped shows up.
class TestThing : public Component {
 public:
  int count = 0;
  float speed = 0.0f;
  bool on = false;
  std::string label;
  Vector2 size;
  Vector3 offset;
  Quaternion turn;
  Color tint;
  Rect area;
  SceneObject* target = nullptr;
  Marker* marker = nullptr;
  std::vector<int> numbers;
  std::shared_ptr<TestSprite> sprite;
  int awakes = 0;  // not described
  void Awake() override { ++awakes; }
};

// Declares the one tag and the one named layer that the tests use. Names outside this set, such as
// the tag "Boss" or the layer "Nowhere", must be rejected.
EngineConfig ReaderConfig() {
  EngineConfig config;
  config.tags = {"Coin"};
  config.layers = {{8, "Coins"}};
  return config;
}

// Binary mode hands the bytes over unchanged, with no newline translation on any platform.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::filesystem::path& file, std::string_view text) {
  // An ofstream does not create missing folders, so the parent has to exist before the file is
  // opened.
  std::filesystem::create_directories(file.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file can be loaded straight afterwards. Existing content is replaced.
  std::ofstream(file, std::ios::binary) << text;
}

class SceneReaderTest : public ::testing::Test {
 protected:
  SceneReaderTest() : engine(ReaderConfig()) {
    ClassRegistry& classes = engine->classes();
    Describe<Marker>(classes, "Marker", "Component");
    Describe<AbstractThing>(classes, "AbstractThing", "Component");
    // The field "count" has to stay first: the UnknownField case expects the list of known fields
    // in its message to begin with it.
    Describe<TestThing>(classes, "TestThing", "Component")
        .Field("count", &TestThing::count)
        .Field("speed", &TestThing::speed)
        .Field("on", &TestThing::on)
        .Field("label", &TestThing::label)
        .Field("size", &TestThing::size)
        .Field("offset", &TestThing::offset)
        .Field("turn", &TestThing::turn)
        .Field("tint", &TestThing::tint)
        .Field("area", &TestThing::area)
        .Field("target", &TestThing::target)
        .Field("marker", &TestThing::marker)
        .Field("numbers", &TestThing::numbers)
        .Field("sprite", &TestThing::sprite);
    // This resolver serves loads that go through scenes(). The return type is spelled out because
    // the branches return pointers to different asset classes, from which a lambda cannot deduce
    // one type.
    engine->scenes().SetAssetResolver([this](std::string_view name) -> std::shared_ptr<Asset> {
      if (name == "coin") return sprite;
      if (name == "beep") return sound;
      return nullptr;
    });
  }

  // Builds a reader with its own resolver, separate from the one set on scenes(). It knows only
  // "coin", so any other asset name resolves to null here.
  SceneReader Reader() {
    return SceneReader(*engine, [this](std::string_view name) -> std::shared_ptr<Asset> {
      return name == "coin" ? sprite : nullptr;
    });
  }

  // Both assets are declared before the engine and so outlive it; the resolver stored in the
  // engine reads them through the captured this.
  std::shared_ptr<TestSprite> sprite = std::make_shared<TestSprite>();
  std::shared_ptr<TestSound> sound = std::make_shared<TestSound>();
  TestEngine engine;
};

TEST_F(SceneReaderTest, ReadsEveryObjectKeyAndValueKindIntoDetachedTrees) {
  const std::size_t before = engine->objectCount();
  const std::string text =
      ReadText(std::filesystem::path(PUSHER_TEST_DATA) / "scenes/AllKinds.json");
  SceneContents contents = Reader().ReadScene(text, "AllKinds.json");

  ASSERT_EQ(contents.roots.size(), 2u);
  // The three new objects are the two roots and Board's child Slot. Detached objects count as soon
  // as they are read.
  EXPECT_EQ(engine->objectCount(), before + 3);
  SceneObject& board = *contents.roots[0].object;
  SceneObject& later = *contents.roots[1].object;
  EXPECT_FALSE(contents.roots[0].keepAcrossLoads);
  EXPECT_TRUE(contents.roots[1].keepAcrossLoads);
  EXPECT_FALSE(board.live());
  EXPECT_EQ(board.name(), "Board");
  EXPECT_EQ(board.tag(), "Coin");
  EXPECT_EQ(board.layer(), 8);
  EXPECT_FALSE(board.activeSelf());
  EXPECT_EQ(board.transform().localPosition(), (Vector3{1, 2, 3}));
  // Compared by angle with a small tolerance, since turning Euler angles into a quaternion
  // involves rounding.
  EXPECT_LT(Quaternion::Angle(board.transform().localRotation(), Quaternion::Euler(0, 90, 0)),
            0.01f);
  EXPECT_EQ(board.transform().localScale(), (Vector3{2, 2, 2}));
  Transform* slot = board.transform().Find("Slot");
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->localRotation(), Quaternion::identity());  // {0,0,0,2} normalised

  TestThing* thing = board.GetComponent<TestThing>();
  ASSERT_NE(thing, nullptr);
  EXPECT_FALSE(thing->enabled());
  // Reading creates the component and fills its fields but does not wake it; that waits until the
  // tree goes live.
  EXPECT_EQ(thing->awakes, 0);
  EXPECT_EQ(thing->count, 7);
  EXPECT_FLOAT_EQ(thing->speed, 2.5f);
  EXPECT_TRUE(thing->on);
  EXPECT_EQ(thing->label, "gold");
  EXPECT_EQ(thing->size, (Vector2{3, 4}));
  EXPECT_EQ(thing->offset, (Vector3{1, 2, 3}));
  EXPECT_EQ(thing->turn, (Quaternion{0, 0, 0, 1}));
  // Alpha is given as a byte: 128 of 255 is about 0.502.
  EXPECT_EQ(thing->tint, (Color{1, 0, 0, 128.0f / 255.0f}));
  EXPECT_EQ(thing->area, (Rect{0, 0, 10, 20}));
  EXPECT_EQ(thing->target, &later);  // a forward reference
  // Without "component", the first component the field accepts: Slot's Marker, not its
  // TestThing.
  EXPECT_EQ(thing->marker, slot->sceneObject().GetComponent<Marker>());
  EXPECT_THAT(thing->numbers, ElementsAre(1, 2, 3));
  EXPECT_EQ(thing->sprite, sprite);

  TestThing* back = later.GetComponent<TestThing>();
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->enabled());
  EXPECT_EQ(back->target, &board);
  EXPECT_EQ(back->marker, slot->sceneObject().GetComponent<Marker>());
  EXPECT_EQ(back->tint, (Color{0, 1, 0, 1}));

  // The roots own their trees, so clearing them destroys all three objects and the count returns
  // to its old value. board, later, thing and slot dangle from here on.
  contents.roots.clear();
  EXPECT_EQ(engine->objectCount(), before);
}

TEST_F(SceneReaderTest, TemplatePathsStartAtTheTemplateRoot) {
  std::unique_ptr<SceneObject> coin = engine->scenes().ReadTemplate(
      R"({"name": "Coin", "components": [{"type": "TestThing", "target": {"ref": "Coin/Rim"}}],
          "children": [{"name": "Rim"}]})",
      "coin.json");
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->GetComponent<TestThing>()->target, &coin->transform().Find("Rim")->sceneObject());

  const std::size_t before = engine->objectCount();
  // Paths are resolved from the top of the file, so "Rim" alone finds nothing although an object
  // of that name exists one level down.
  EXPECT_THAT(
      [&] {
        engine->scenes().ReadTemplate(
            R"({"name": "Coin", "components": [{"type": "TestThing", "target": {"ref": "Rim"}}],
            "children": [{"name": "Rim"}]})",
            "coin.json");
      },
      ::testing::ThrowsMessage<SceneLoadError>(HasSubstr("no object 'Rim' in this file")));
  // A template's root does not count as a top-level scene object, so the key is refused even
  // there.
  EXPECT_THAT(
      [&] {
        engine->scenes().ReadTemplate(R"({"name": "Coin", "keepAcrossLoads": true})", "coin.json");
      },
      ::testing::ThrowsMessage<SceneLoadError>(HasSubstr("only top-level objects of a scene")));
  // Both failed reads must also release whatever they had built before the error.
  EXPECT_EQ(engine->objectCount(), before);
}

// One accepted spelling of a value. The json text is pasted in unquoted, so a string value has to
// bring its own quotes, and expected holds the result in the form the field's getter returns.
struct ValueCase {
  const char* name;
  const char* field;
  const char* json;
  Value expected;
};

class ValueFormTest : public SceneReaderTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ValueFormTest, ReadsTheValue) {
  const ValueCase& c = GetParam();
  // Doubled braces are literal ones to fmt; only the two single pairs are filled in. For
  // NegativeInt the component becomes {"type": "TestThing", "count": -12}.
  const std::string text = fmt::format(
      R"({{"objects": [{{"name": "A", "components": [{{"type": "TestThing", "{}": {}}}]}}]}})",
      c.field, c.json);
  SceneContents contents = Reader().ReadScene(text, "values.json");
  ASSERT_EQ(contents.roots.size(), 1u);
  const Component& thing = *contents.roots[0].object->components().at(0);
  // Reads the field back through the class description instead of the C++ member, which lets one
  // test body cover every field type.
  EXPECT_EQ(thing.classInfo()->FindField(c.field)->get(thing), c.expected);
}

// In "#FF000080" the last pair is alpha: hex 80 is 128, giving 128/255. Three channels leave alpha
// at 1, and the integer 3 is accepted for a float. The casts on the null cases matter because a
// Value remembers which kind of null it holds, and the getter must return that same kind.
INSTANTIATE_TEST_SUITE_P(
    Forms, ValueFormTest,
    ::testing::Values(
        ValueCase{"HexColor", "tint", R"("#00ff00")", Color{0, 1, 0, 1}},
        ValueCase{"HexColorWithAlpha", "tint", R"("#FF000080")", Color{1, 0, 0, 128.0f / 255.0f}},
        ValueCase{"ThreeChannelColor", "tint", "[0.5, 0.25, 1]", Color{0.5f, 0.25f, 1, 1}},
        ValueCase{"IntegerForAFloat", "speed", "3", 3.0f},
        ValueCase{"NegativeInt", "count", "-12", -12},
        ValueCase{"EmptyList", "numbers", "[]", ValueList{}},
        ValueCase{"NullObject", "target", "null", static_cast<SceneObject*>(nullptr)},
        ValueCase{"NullComponent", "marker", "null", static_cast<Component*>(nullptr)},
        ValueCase{"NullAsset", "sprite", "null", std::shared_ptr<Asset>()}),
    [](const auto& info) { return std::string(info.param.name); });

// The json is a std::string, not a pointer, because some cases assemble their text at run time,
// such as the one with 75000 nested brackets.
struct ErrorCase {
  const char* name;
  std::string json;
  std::vector<std::string> pieces;  // each must appear in the message
};

// Every case is a complete file that must fail to load and leave the engine as it was.
class SceneLoadErrorTest : public SceneReaderTest, public ::testing::WithParamInterface<ErrorCase> {
 protected:
  void SetUp() override {
    good = dir.path() / "scenes/Good.json";
    broken = dir.path() / "scenes/Broken.json";
    WriteText(good, R"({"objects": [{"name": "Here", "components": [{"type": "TestThing"}]}]})");
    // The build list is set before Broken.json exists; each test writes it later, so listing a
    // path does not require the file to be there.
    engine->scenes().SetBuildList({good, broken});
    // Leaves a live scene with one object in place. A Single load that fails must not have
    // unloaded it.
    engine->scenes().LoadScene("Good");
  }
  // Gives the names in load order, so two snapshots can be compared to detect a scene that was
  // added, removed or swapped.
  std::vector<std::string> LoadedNames() const {
    std::vector<std::string> names;
    for (const auto& scene : engine.engine->loadedScenes()) names.push_back(scene->name());
    return names;
  }
  TempDir dir;
  std::filesystem::path good, broken;
};

TEST_P(SceneLoadErrorTest, FailsWithAMessageAndLeavesNothingBehind) {
  const ErrorCase& c = GetParam();
  // Must come before LoadScene, which reads the file from disk at that point.
  WriteText(broken, c.json);
  const std::size_t objectsBefore = engine->objectCount();
  const std::vector<std::string> scenesBefore = LoadedNames();

  std::string message;
  try {
    engine->scenes().LoadScene("Broken");
    // Reached only if no exception was thrown. ADD_FAILURE does not stop the test, so the state
    // checks below still run and report.
    ADD_FAILURE() << "the load did not fail";
  } catch (const SceneLoadError& e) {
    message = e.what();
  }
  // The message must name the offending file by its path with forward slashes, whatever the
  // platform's own separator.
  EXPECT_THAT(message, HasSubstr(broken.generic_string()));
  for (const std::string& piece : c.pieces) EXPECT_THAT(message, HasSubstr(piece));
  // Objects built before the error was found must be gone again, so the count has to match
  // exactly.
  EXPECT_EQ(engine->objectCount(), objectsBefore);
  EXPECT_EQ(LoadedNames(), scenesBefore);
  EXPECT_EQ(engine->scenes().activeSceneName(), "Good");
  EXPECT_NE(engine->Find("Here"), nullptr);
}

// A file with one object "A" holding a TestThing with the given field entries.
std::string Thing(std::string_view fields) {
  // Thing(R"("on": 1)") yields {"objects": [{"name": "A", "components": [{"type": "TestThing",
  // "on": 1}]}]}. Braces inside fields are not doubled, because fmt does not interpret the
  // arguments it inserts.
  return fmt::format(
      R"({{"objects": [{{"name": "A", "components": [{{"type": "TestThing", {}}}]}}]}})", fields);
}

// Some inputs sit right at a limit. In SyntaxError the stray brace follows four spaces and 13
// characters on the third line, hence 3:18. 1e300 fits a double but not a float, so it is a field
// error, while 1e999 overflows the double itself and fails in parsing, before any field is known.
// 2.0 is refused for an Int although it is whole. Layers end at 31, so 32 is the first one
// outside. A list element is named by its zero-based index, so "two" is reported as numbers[1].
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneLoadErrorTest,
    ::testing::Values(
        ErrorCase{"SyntaxError",
                  "{\n  \"objects\": [\n    {\"name\": \"A\",}\n  ]\n}",
                  {"Broken.json:3:18: ", "unexpected '}'"}},
        ErrorCase{"TopLevelNotAnObject", "[]", {"the top level must be a JSON object"}},
        ErrorCase{"ObjectsMissing", R"({"// only": "a comment"})", {R"(no "objects" array)"}},
        ErrorCase{"ObjectsNotAnArray", R"({"objects": {}})", {R"("objects" must be an array)"}},
        ErrorCase{"UnknownTopLevelKey",
                  R"({"objects": [], "object": []})",
                  {"unknown key 'object' at the top level"}},
        ErrorCase{"ObjectWithoutName",
                  R"({"objects": [{"name": "A"}, {"tag": "Coin"}]})",
                  {"object 'objects[1]'", R"("name" is required)"}},
        ErrorCase{"UnknownComponentType",
                  R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
                  {"object 'A', component #0", "unknown component type 'Nope'"}},
        ErrorCase{"AbstractComponentType",
                  R"({"objects": [{"name": "A", "components": [{"type": "AbstractThing"}]}]})",
                  {"component 'AbstractThing'", "abstract"}},
        ErrorCase{
            "UnknownField",
            Thing(R"("cuont": 1)"),
            {"object 'A', component 'TestThing', field 'cuont': unknown field (fields: count"}},
        ErrorCase{"ColorGivenANumber",
                  R"({"objects": [{"name": "Canvas", "children": [{"name": "Ok",
                      "components": [{"type": "TestThing", "tint": 5}]}]}]})",
                  {"Broken.json: object 'Canvas/Ok', component 'TestThing', field 'tint': "
                   R"(expected a Color ([r,g,b] or [r,g,b,a] or "#RRGGBB[AA]"), got 5)"}},
        ErrorCase{"ColorChannelAboveOne",
                  Thing(R"("tint": [255, 0, 0])"),
                  {"field 'tint'", "Color channels go from 0 to 1"}},
        ErrorCase{
            "BadHexColor", Thing(R"("tint": "#12345")"), {"field 'tint'", "expected a Color"}},
        ErrorCase{"BoolGivenANumber", Thing(R"("on": 1)"), {"field 'on'", "expected a Bool"}},
        ErrorCase{
            "StringGivenANumber", Thing(R"("label": 3)"), {"field 'label'", "expected a String"}},
        ErrorCase{"Vector3TooShort",
                  Thing(R"("offset": [1, 2])"),
                  {"field 'offset'", "expected a Vector3 ([x,y,z]), got an array of 2"}},
        ErrorCase{"IntGivenAFraction",
                  Thing(R"("count": 1.5)"),
                  {"field 'count'", "expected an Int", "got 1.5"}},
        ErrorCase{
            "IntGivenAWholeFloat", Thing(R"("count": 2.0)"), {"field 'count'", "expected an Int"}},
        ErrorCase{"FloatOutOfRange", Thing(R"("speed": 1e300)"), {"field 'speed'", "out of range"}},
        ErrorCase{"NumberBeyondDouble",
                  Thing(R"("speed": 1e999)"),
                  {"Broken.json: number overflow parsing '1e999'"}},
        // The value is followed by another key of its object: an ordered object copies its
        // members when it grows, and a copy recurses once per level.
        ErrorCase{"NestedTooDeep",
                  Thing(R"("numbers": )" + std::string(75000, '[') + std::string(75000, ']') +
                        R"(, "count": 1)"),
                  {"Broken.json:1:", ": arrays and objects are nested deeper than 512 levels"}},
        ErrorCase{"BadListElement",
                  Thing(R"("numbers": [1, "two"])"),
                  {"field 'numbers[1]'", "expected an Int"}},
        ErrorCase{"DanglingObjectReference",
                  Thing(R"("target": {"ref": "A/Nope"})"),
                  {"field 'target'", "no object 'A/Nope' in this file"}},
        ErrorCase{"ObjectReferenceWithExtraKey",
                  Thing(R"("target": {"ref": "A", "component": "Marker"})"),
                  {"field 'target'", "expected an object reference"}},
        ErrorCase{"DanglingComponentReference",
                  Thing(R"("marker": {"ref": "Nope"})"),
                  {"field 'marker'", "no object 'Nope' in this file"}},
        ErrorCase{"ComponentReferenceWithoutFit",
                  Thing(R"("marker": {"ref": "A"})"),
                  {"field 'marker'", "object 'A' has no component that fits this field",
                   "it takes a Marker"}},
        ErrorCase{"ComponentReferenceToMissingClass",
                  Thing(R"("marker": {"ref": "A", "component": "Marker"})"),
                  {"field 'marker'", "object 'A' has no component 'Marker'"}},
        ErrorCase{"ComponentReferenceOfTheWrongClass",
                  Thing(R"("marker": {"ref": "A", "component": "TestThing"})"),
                  {"component 'TestThing' on 'A' does not fit this field"}},
        ErrorCase{"NoSuchAsset",
                  Thing(R"("sprite": {"asset": "nope"})"),
                  {"field 'sprite'", "no asset named 'nope'"}},
        ErrorCase{"AssetOfTheWrongKind",
                  Thing(R"("sprite": {"asset": "beep"})"),
                  {"field 'sprite'", "asset 'beep' is a Sound, which does not fit this field"}},
        ErrorCase{"UndeclaredTag",
                  R"({"objects": [{"name": "A", "tag": "Boss"}]})",
                  {"object 'A', key 'tag'", "tag 'Boss' is not declared"}},
        ErrorCase{"LayerOutOfRange",
                  R"({"objects": [{"name": "A", "layer": 32}]})",
                  {"key 'layer'", "layer 32 is out of range 0..31"}},
        ErrorCase{"UnknownLayerName",
                  R"({"objects": [{"name": "A", "layer": "Nowhere"}]})",
                  {"key 'layer'", R"(unknown layer name "Nowhere")"}},
        ErrorCase{
            "KeepAcrossLoadsOnAChild",
            R"({"objects": [{"name": "A", "children": [{"name": "B", "keepAcrossLoads": true}]}]})",
            {"object 'A/B', key 'keepAcrossLoads'", "only top-level objects"}},
        ErrorCase{"UnknownObjectKey",
                  R"({"objects": [{"name": "A", "postion": [0, 0, 0]}]})",
                  {"object 'A': unknown key 'postion'"}},
        ErrorCase{"DuplicateKey",
                  R"({"objects": [{"name": "A", "name": "B"}]})",
                  {R"(duplicate key "name")"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine::testing
