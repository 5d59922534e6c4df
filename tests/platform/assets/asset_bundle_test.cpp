/*
 * Packs assets with BundleWriter, or lays out a raw archive by hand, opens the bytes with
 * AssetBundle::Open and checks what loads, what is refused and what an unload leaves behind.
 * Opening validates the index, while contents are decoded at the first LoadAsset and shared
 * afterwards, so index errors appear at Open and content errors at load. The tests share a fixture
 * whose engine keeps the registry of open bundles, and templates look there for sprites their own
 * bundle lacks. The order of opening, loading and unloading is therefore part of what several
 * tests check.
 */
#include "platform/assets/asset_bundle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "bundle_fixtures.h"
#include "platform/assets/asset_bundle_manifest.h"
#include "platform/assets/asset_bundle_registry.h"
#include "platform/assets/bundle_writer.h"
#include "platform/assets/template_object.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/core/scene_manager.h"
#include "platform/core/scene_object.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_classes.h"
#include "platform/render/sprite.h"
#include "platform/render/sprite_renderer.h"
#include "platform/render/texture.h"
#include "support/test_engine.h"
#include "support/zip_writer.h"

namespace engine {
namespace {

using testing::BytesOf;
using testing::MakePng;
using testing::MakeWav;
using testing::SpriteTemplate;

// One child group and one parameter give the round trip a group search and a value to check; -3 is
// exact in a float, so EXPECT_EQ needs no tolerance.
constexpr std::string_view kMixer =
    R"({"groups": {"name": "Master", "children": [{"name": "BGM"}]}, "parameters": {"Music": -3}})";

class AssetBundleTest : public ::testing::Test {
 protected:
  // Templates name their components by type, such as "MeshRenderer", so the render classes are
  // registered before a test loads one. The engine member is already constructed when this body
  // runs.
  AssetBundleTest() { RegisterRenderClasses(engine->classes()); }

  // Reports a failed open with its reason but still returns null, because gtest's ASSERT macros
  // need a function returning void. Callers therefore assert on the result before using it. The
  // writer is finished here through a const reference, so one writer can supply several bundles.
  std::unique_ptr<AssetBundle> OpenOrFail(std::string name, const BundleWriter& writer) {
    std::string error;
    auto bundle = AssetBundle::Open(*engine, std::move(name), writer.Finish(), error);
    EXPECT_TRUE(bundle) << error;
    return bundle;
  }

  // A bundle whose archive is written member by member, so that its index can be anything.
  std::vector<std::uint8_t> RawBundle(const std::vector<testing::ZipEntry>& entries) {
    // Calls share one file name, which works because the content is read back into memory before
    // the function returns.
    const std::filesystem::path file = engine.dir.path() / "raw.zip";
    testing::WriteStoredZip(file, entries);
    std::ifstream in(file, std::ios::binary);
    // The stream iterators do not convert to bytes, so these braces pick the vector's range
    // constructor rather than a two-element list. istreambuf_iterator also keeps whitespace bytes,
    // which istream_iterator would skip.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // As a fixture member the engine outlives the locals of a test body, so bundles opened there are
  // destroyed before it.
  testing::TestEngine engine;
};

// Null means either that the template has no root or that its root has no SpriteRenderer.
SpriteRenderer* RendererOf(const TemplateObject& object) {
  return object.root() == nullptr ? nullptr : object.root()->GetComponent<SpriteRenderer>();
}

TEST_F(AssetBundleTest, EveryKindRoundTripsThroughTheWriter) {
  std::string error;
  // hall.bundle depends on common.bundle, so the reloaded manifest has a dependency to show as
  // well as two names.
  auto manifest = AssetBundleManifest::Make({{"common.bundle", {}, std::string(32, 'a')},
                                             {"hall.bundle", {"common.bundle"}, ContentHash({})}},
                                            error);
  ASSERT_TRUE(manifest) << error;

  BundleWriter writer;
  writer.Add("Panel", "TemplateObject", "Panel.json", BytesOf(SpriteTemplate("Panel", "coin")));
  writer.Add("sheet", "Texture", "sheet.png", MakePng(8, 4));
  // Each field differs from its default: the rect is a 4x3 part of a 16x8 picture, the pivot is
  // off centre and the scale is not 100. A field lost on the way would show up below.
  writer.Add("coin", "Sprite", "coin.png", MakePng(16, 8),
             {{"rect", {2, 1, 4, 3}}, {"pivot", {0.25, 1}}, {"pixelsPerUnit", 32}});
  // No extra fields, so the defaults apply: the rect covers the whole 5x6 picture, the pivot is
  // its centre and pixelsPerUnit is 100.
  writer.Add("plain", "Sprite", "plain.png", MakePng(5, 6));
  writer.Add("click", "AudioClip", "click.wav", MakeWav(441, 44100, 2));
  writer.Add("main", "AudioMixer", "Main.mixer.json", BytesOf(kMixer));
  writer.Add("AssetBundleManifest", "AssetBundleManifest", "manifest.json",
             BytesOf(manifest->ToJson()));
  auto bundle = OpenOrFail("ui/hall.bundle", writer);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->name(), "ui/hall.bundle");
  // Names come back in the order they were added, not sorted, and in lower case.
  EXPECT_EQ(bundle->GetAllAssetNames(),
            (std::vector<std::string>{"panel", "sheet", "coin", "plain", "click", "main",
                                      "assetbundlemanifest"}));

  auto panel = bundle->LoadAsset<TemplateObject>("panel", &error);
  ASSERT_TRUE(panel) << error;
  ASSERT_NE(panel->root(), nullptr);
  EXPECT_EQ(panel->root()->name(), "Panel");
  // The template's root is a pattern for copies and not an object of the running scene, so it must
  // not be live.
  EXPECT_FALSE(panel->root()->live());
  EXPECT_EQ(panel->root()->transform().childCount(), 1);
  auto coin = bundle->LoadAsset<Sprite>("coin", &error);
  ASSERT_TRUE(coin) << error;
  ASSERT_NE(RendererOf(*panel), nullptr);
  // Compares pointers, not contents. Loading the panel decoded the coin first, and the later
  // request for the coin has to return that same object.
  EXPECT_EQ(RendererOf(*panel)->sprite, coin) << "the template shares the bundle's sprite";

  EXPECT_EQ(coin->name(), "coin");
  EXPECT_EQ(coin->rect, Rect(2, 1, 4, 3));
  EXPECT_FLOAT_EQ(coin->pivot.x, 0.25f);
  EXPECT_FLOAT_EQ(coin->pivot.y, 1.0f);
  EXPECT_FLOAT_EQ(coin->pixelsPerUnit, 32.0f);
  // textureSize is the width of the whole picture, 16, and not the 4 of the rect.
  EXPECT_FLOAT_EQ(coin->textureSize.x, 16.0f);
  ASSERT_TRUE(coin->texture);
  EXPECT_EQ(coin->texture->width, 16);
  EXPECT_EQ(coin->texture->height, 8);

  auto plain = bundle->LoadAsset<Sprite>("plain", &error);
  ASSERT_TRUE(plain) << error;
  EXPECT_EQ(plain->rect, Rect(0, 0, 5, 6));
  EXPECT_FLOAT_EQ(plain->pivot.x, 0.5f);
  EXPECT_FLOAT_EQ(plain->pivot.y, 0.5f);
  EXPECT_FLOAT_EQ(plain->pixelsPerUnit, 100.0f);

  auto sheet = bundle->LoadAsset<Texture>("sheet", &error);
  ASSERT_TRUE(sheet) << error;
  EXPECT_EQ(sheet->width, 8);
  EXPECT_EQ(sheet->height, 4);
  // A Texture entry may also be asked for as a Sprite. The sprite gets the default rect over the
  // full 8x4 picture and wraps the texture already loaded, so the pixels are not held twice.
  auto sheetSprite = bundle->LoadAsset<Sprite>("sheet", &error);
  ASSERT_TRUE(sheetSprite) << error;
  EXPECT_EQ(sheetSprite->rect, Rect(0, 0, 8, 4));
  EXPECT_EQ(sheetSprite->texture, sheet) << "a texture loaded as a sprite shares the texture";

  auto click = bundle->LoadAsset<AudioClip>("click", &error);
  ASSERT_TRUE(click) << error;
  EXPECT_EQ(click->channels(), 2);
  EXPECT_EQ(click->frequency(), 44100);
  // samples() counts frames per channel: 441 here, not the 882 single values of two channels.
  EXPECT_EQ(click->samples(), 441);

  auto mixer = bundle->LoadAsset<AudioMixer>("main", &error);
  ASSERT_TRUE(mixer) << error;
  EXPECT_EQ(mixer->FindMatchingGroups("BGM").size(), 1u);
  EXPECT_EQ(mixer->GetFloat("Music"), -3.0f);

  auto loadedManifest = bundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest", &error);
  ASSERT_TRUE(loadedManifest) << error;
  EXPECT_EQ(loadedManifest->GetAllAssetBundles(), manifest->GetAllAssetBundles());
  EXPECT_EQ(loadedManifest->GetDirectDependencies("hall.bundle"),
            std::vector<std::string>{"common.bundle"});

  // Decoded once, shared afterwards.
  EXPECT_EQ(bundle->LoadAsset<TemplateObject>("panel"), panel);
  EXPECT_EQ(bundle->LoadAsset<Sprite>("coin"), coin);
  EXPECT_EQ(bundle->LoadAsset<AudioClip>("click"), click);
  EXPECT_EQ(bundle->LoadAsset<Texture>("sheet"), sheet);
}

// Names are lowered both when stored and when looked up, so the spelling used by the writer or the
// caller does not matter.
TEST_F(AssetBundleTest, NamesAreLowerCaseAndFoundInAnyCase) {
  BundleWriter writer;
  writer.Add("LoadingPanel", "TemplateObject", "LoadingPanel.json",
             BytesOf(R"({"name": "LoadingPanel"})"));
  auto bundle = OpenOrFail("a.bundle", writer);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->GetAllAssetNames(), std::vector<std::string>{"loadingpanel"});
  for (const char* name : {"loadingpanel", "LoadingPanel", "LOADINGPANEL"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(bundle->Contains(name));
    EXPECT_EQ(bundle->KindOf(name), "TemplateObject");
    EXPECT_TRUE(bundle->LoadAsset<TemplateObject>(name));
  }
  // Equal pointers show that differing spellings reach one cached object instead of decoding it
  // once per spelling.
  EXPECT_EQ(bundle->LoadAsset<TemplateObject>("LOADINGPANEL"),
            bundle->LoadAsset<TemplateObject>("loadingpanel"));
  // A prefix of a name is no match, and an unknown name has an empty kind instead of raising an
  // error.
  EXPECT_FALSE(bundle->Contains("loading"));
  EXPECT_EQ(bundle->KindOf("loading"), "");
}

// Opens one bundle holding sound and faulty entries side by side. Open succeeds because it does
// not decode contents, so each fault surfaces only when its own asset is requested.
TEST_F(AssetBundleTest, LoadFailuresNameTheirReason) {
  BundleWriter writer;
  writer.Add("panel", "TemplateObject", "panel.json", BytesOf(R"({"name": "Panel"})"));
  writer.Add("click", "AudioClip", "click.wav", MakeWav(10, 8000, 1));
  writer.Add("broken", "Sprite", "broken.png", BytesOf("not a picture"));
  // This is well-formed JSON, yet it is refused as a template tree. The reason points at the place
  // as bundle and file, "a.bundle:bad.json".
  writer.Add("badtree", "TemplateObject", "bad.json", BytesOf(R"({"name": "X", "color": 1})"));
  writer.Add("nocoin", "TemplateObject", "nocoin.json", BytesOf(SpriteTemplate("N", "nowhere")));
  // The numbers are valid in themselves, so the index is accepted. Only once the 4x4 picture is
  // decoded can the rect be seen to overrun it: 2 + 4 = 6 is past the edge at 4.
  writer.Add("huge", "Sprite", "huge.png", MakePng(4, 4), {{"rect", {2, 2, 4, 4}}});
  auto bundle = OpenOrFail("a.bundle", writer);
  ASSERT_TRUE(bundle);

  // `expected` is a part of the message, so the wording around it may change without breaking the
  // case.
  struct Case {
    std::string name;
    std::string_view kind;
    std::string expected;
  };
  const Case cases[] = {
      {"missing", "TemplateObject", "bundle 'a.bundle' has no asset 'missing'"},
      {"panel", "Sprite", "asset 'panel' is of kind TemplateObject, not Sprite"},
      {"click", "TemplateObject", "asset 'click' is of kind AudioClip, not TemplateObject"},
      {"panel", "Texture", "asset 'panel' is of kind TemplateObject, not Texture"},
      {"broken", "Sprite", "asset 'broken'"},
      {"badtree", "TemplateObject", "a.bundle:bad.json"},
      {"nocoin", "TemplateObject", "no asset named 'nowhere'"},
      {"huge", "Sprite", "\"rect\" does not fit in the 4x4 texture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " as " + std::string(c.kind));
    // A fresh string for each case, so that a message left by the previous one cannot satisfy the
    // check.
    std::string error;
    EXPECT_EQ(bundle->LoadAsset(c.name, c.kind, &error), nullptr);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // A failure is not remembered as a success, and asking again gives the same answer.
    std::string again;
    EXPECT_EQ(bundle->LoadAsset(c.name, c.kind, &again), nullptr);
    EXPECT_EQ(again, error);
  }
  EXPECT_TRUE(bundle->LoadAsset<TemplateObject>("panel")) << "failures leave the bundle usable";
}

// Goes through the reasons for which Open returns null, from the archive as a whole, through the
// shape of index.json, to the fields of single entries.
TEST_F(AssetBundleTest, UnreadableFilesAreRefusedWithAReason) {
  BundleWriter writer;
  writer.Add("panel", "TemplateObject", "panel.json", BytesOf(R"({"name": "Panel"})"));
  const std::vector<std::uint8_t> good = writer.Finish();
  // A ZIP is read from the directory at its end, which the first half does not contain.
  const std::vector<std::uint8_t> head(good.begin(), good.begin() + good.size() / 2);
  // Losing just the last 10 bytes damages the closing directory record, so an almost complete
  // download is refused like half a one.
  const std::vector<std::uint8_t> cut(good.begin(), good.end() - 10);
  // The bytes are held in a local because begin() and end() must come from the same vector; two
  // calls to MakePng would give iterators into different ones.
  const std::string png = [] {
    const auto bytes = MakePng(2, 2);
    return std::string(bytes.begin(), bytes.end());
  }();

  struct Case {
    std::string label;
    std::vector<std::uint8_t> bytes;
    std::string expected;
  };
  // Entries that test a bad field come with a file that exists in the archive, so the missing-file
  // check cannot be the one that refuses them. The two entries named "A" and "a" clash because
  // names are lowered before they are compared.
  const std::vector<Case> cases = {
      {"empty", {}, "bundle 'x.bundle' is empty"},
      {"text", BytesOf("just some text, not an archive"), "is not a readable archive"},
      {"first half", head, "is not a readable archive"},
      {"last bytes cut", cut, "is not a readable archive"},
      {"no index", RawBundle({{"panel.json", "{}"}}), "has no index.json"},
      {"index not JSON", RawBundle({{"index.json", "{\"assets\": ["}}),
       "index.json is not valid JSON"},
      {"index without assets", RawBundle({{"index.json", "{\"files\": []}"}}),
       "not an object with an \"assets\" array"},
      {"entry without file",
       RawBundle({{"index.json", R"({"assets": [{"name": "a", "kind": "Sprite"}]})"}}),
       "index entry #0 has no \"file\" string"},
      {"missing file",
       RawBundle(
           {{"index.json", R"({"assets": [{"name": "a", "kind": "Sprite", "file": "a.png"}]})"},
            {"b.png", png}}),
       "asset 'a' names the file 'a.png', which the archive lacks"},
      {"directory as file",
       RawBundle({{"index.json", R"({"assets": [{"name": "a", "kind": "Sprite", "file": "d/"}]})"},
                  {"d/", ""}}),
       "names the file 'd/', which the archive lacks"},
      {"unknown kind",
       RawBundle({{"index.json", R"({"assets": [{"name": "a", "kind": "Shader", "file": "a"}]})"},
                  {"a", "x"}}),
       "asset 'a' has the unknown kind 'Shader'"},
      {"same name twice",
       RawBundle({{"index.json", R"({"assets": [{"name": "A", "kind": "Sprite", "file": "a"},
                                                 {"name": "a", "kind": "Sprite", "file": "a"}]})"},
                  {"a", png}}),
       "asset 'a' is listed twice"},
      {"bad rect",
       RawBundle({{"index.json",
                   R"({"assets": [{"name": "a", "kind": "Sprite", "file": "a", "rect": [1, 2]}]})"},
                  {"a", png}}),
       "\"rect\" is not [x, y, width, height]"},
      {"bad pixels per unit",
       RawBundle(
           {{"index.json",
             R"({"assets": [{"name": "a", "kind": "Sprite", "file": "a", "pixelsPerUnit": 0}]})"},
            {"a", png}}),
       "\"pixelsPerUnit\" is not a positive number"},
      // Bundles arrive by download: an entry's fields are kept by the bundle, and a tree this
      // deep could not even be copied.
      {"entry nested too deep",
       RawBundle({{"index.json", R"({"assets": [{"name": "a", "kind": "Sprite", "file": "a",
                                                  "extra": )" +
                                     std::string(75000, '[') + std::string(75000, ']') +
                                     R"(, "z": 1}]})"},
                  {"a", png}}),
       "index.json is not valid JSON (arrays and objects are nested deeper than 512 levels)"},
      {"number beyond double",
       RawBundle({{"index.json",
                   R"({"assets": [{"name": "a", "kind": "Sprite", "file": "a", "x": 1e999}]})"},
                  {"a", png}}),
       "index.json is not valid JSON (number overflow parsing '1e999')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error;
    EXPECT_EQ(AssetBundle::Open(*engine, "x.bundle", c.bytes, error), nullptr);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // Reasons stay on one line, even those that carry a JSON parser's message.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  // A refused open must leave no entry behind, or later lookups would search a bundle that does
  // not exist.
  EXPECT_TRUE(engine->Service<AssetBundleRegistry>().openBundles().empty());
}

// A member's checksum is compared when the member is read, so a bundle with a damaged asset still
// opens and only that asset fails.
TEST_F(AssetBundleTest, DamagedMemberFailsItsCheckWhenLoaded) {
  // The name has to reach past offset 12, the byte changed below. That byte is the first "m" of
  // "Damaged", so the text stays valid JSON and the checksum alone can give the damage away.
  const std::string tree = R"({"name": "DamagedPanelWithALongEnoughName"})";
  std::vector<std::uint8_t> bytes = RawBundle(
      {{"index.json", R"({"assets": [{"name": "p", "kind": "TemplateObject", "file": "p.json"}]})"},
       {"p.json", tree}});
  // The archive stores its members uncompressed, so the tree's text can be found in it byte for
  // byte.
  const auto at = std::search(bytes.begin(), bytes.end(), tree.begin(), tree.end());
  ASSERT_NE(at, bytes.end());
  *(at + 12) = 'X';  // same length, another CRC
  std::string error;
  auto bundle = AssetBundle::Open(*engine, "d.bundle", bytes, error);
  ASSERT_TRUE(bundle) << error;
  EXPECT_EQ(bundle->LoadAsset<TemplateObject>("p", &error), nullptr);
  EXPECT_NE(error.find("cannot read 'p.json'"), std::string::npos) << error;
}

// Checks the search order for a sprite named by a template: its own bundle, then the other open
// bundles, then the scene manager's resolver.
TEST_F(AssetBundleTest, TemplatesFindSpritesInTheirOwnBundleFirstThenInOtherOpenBundles) {
  BundleWriter common;
  common.Add("coin", "Sprite", "coin.png", MakePng(4, 4));
  // Both bundles have a "star", 2x2 here and 3x3 in hall, so the texture size tells which one a
  // template received.
  common.Add("star", "Sprite", "star.png", MakePng(2, 2));
  BundleWriter hall;
  hall.Add("star", "Sprite", "star.png", MakePng(3, 3));
  hall.Add("UsesCoin", "TemplateObject", "coin.json", BytesOf(SpriteTemplate("UsesCoin", "Coin")));
  hall.Add("UsesStar", "TemplateObject", "star.json", BytesOf(SpriteTemplate("UsesStar", "star")));
  // Names the same sprite as UsesCoin but is loaded only after common.bundle is closed. A template
  // loaded earlier would already hold its sprite and prove nothing about the lookup.
  hall.Add("Late", "TemplateObject", "late.json", BytesOf(SpriteTemplate("Late", "coin")));
  auto commonBundle = OpenOrFail("common.bundle", common);
  auto hallBundle = OpenOrFail("hall.bundle", hall);
  ASSERT_TRUE(commonBundle && hallBundle);
  // The registry lists bundles in the order they were opened.
  EXPECT_EQ(engine->Service<AssetBundleRegistry>().openBundles(),
            (std::vector<AssetBundle*>{commonBundle.get(), hallBundle.get()}));

  std::string error;
  auto usesCoin = hallBundle->LoadAsset<TemplateObject>("usescoin", &error);
  ASSERT_TRUE(usesCoin) << error;
  EXPECT_EQ(RendererOf(*usesCoin)->sprite, commonBundle->LoadAsset<Sprite>("coin"));

  auto usesStar = hallBundle->LoadAsset<TemplateObject>("usesstar", &error);
  ASSERT_TRUE(usesStar) << error;
  EXPECT_EQ(RendererOf(*usesStar)->sprite, hallBundle->LoadAsset<Sprite>("star"));
  EXPECT_FLOAT_EQ(RendererOf(*usesStar)->sprite->textureSize.x, 3.0f);

  // Once the other bundle is closed its sprites are out of reach.
  commonBundle->Unload(false);
  // The coin sprite itself is still alive, held by usesCoin's renderer. The lookup goes by open
  // bundles and not by living objects, so the template still fails.
  EXPECT_EQ(hallBundle->LoadAsset<TemplateObject>("late", &error), nullptr);
  EXPECT_NE(error.find("no asset named 'coin'"), std::string::npos) << error;

  // Assets no open bundle has come from the scene manager's resolver last.
  auto sceneCoin = std::make_shared<Sprite>();
  // The lambda captures the shared pointer by value, so the sprite lives as long as the resolver
  // does.
  engine->scenes().SetAssetResolver([sceneCoin](std::string_view name) -> std::shared_ptr<Asset> {
    return name == "coin" ? sceneCoin : nullptr;
  });
  // Adding to the writer after it was finished is fine: the next Finish packs the earlier entries
  // and this one. Neither hall bundle has a coin, so the search gets as far as the resolver.
  hall.Add("Later", "TemplateObject", "later.json", BytesOf(SpriteTemplate("Later", "coin")));
  auto hallAgain = OpenOrFail("hall2.bundle", hall);
  ASSERT_TRUE(hallAgain);
  auto later = hallAgain->LoadAsset<TemplateObject>("later", &error);
  ASSERT_TRUE(later) << error;
  EXPECT_EQ(RendererOf(*later)->sprite, sceneCoin);
}

// A mesh renderer template naming `mesh`.
std::string MeshTemplate(std::string_view name, std::string_view mesh) {
  return std::string(R"({"name": ")") + std::string(name) +
         R"(", "components": [{"type": "MeshRenderer", "mesh": {"asset": ")" + std::string(mesh) +
         R"("}}]})";
}

TEST_F(AssetBundleTest, TemplatesNameMeshesAndAMeshThatDoesNotDecodeStandsInAsAPlaceholder) {
  // One triangle in a binary glTF: header, JSON chunk, BIN chunk.
  std::string json =
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":36}],)"
      R"("bufferViews":[{"buffer":0,"byteLength":36}],"accessors":[{"bufferView":0,)"
      R"("componentType":5126,"count":3,"type":"VEC3"}],"meshes":[{"primitives":[{"attributes":)"
      R"({"POSITION":0}}]}]})";
  while (json.size() % 4 != 0) json += ' ';
  // Three points of three floats: 9 * 4 = 36 bytes, the byteLength the JSON gives for the buffer
  // and its view. Change one and the others must follow.
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<std::uint8_t> glb;
  // Writes the low byte first, as binary glTF requires whatever the host's byte order: 2 becomes
  // 02 00 00 00.
  auto put32 = [&glb](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) glb.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put32(0x46546C67);
  put32(2);
  // The length covers the whole file: 12 bytes of header, 8 for each chunk's head, the JSON and 36
  // bytes of positions, so 64 plus the JSON's size. The JSON was padded to a multiple of 4
  // beforehand, since chunks must be aligned and both lengths have to include the padding.
  put32(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + sizeof positions));
  put32(static_cast<std::uint32_t>(json.size()));
  put32(0x4E4F534A);
  glb.insert(glb.end(), json.begin(), json.end());
  put32(sizeof positions);
  put32(0x004E4942);
  const auto* raw = reinterpret_cast<const std::uint8_t*>(positions);
  glb.insert(glb.end(), raw, raw + sizeof positions);

  BundleWriter writer;
  writer.Add("lid", "Mesh", "lid.glb", glb);
  writer.Add("broken", "Mesh", "broken.gltf", BytesOf("not a mesh"));
  writer.Add("Box", "TemplateObject", "box.json", BytesOf(MeshTemplate("Box", "lid")));
  writer.Add("Bad", "TemplateObject", "bad.json", BytesOf(MeshTemplate("Bad", "broken")));
  auto bundle = OpenOrFail("meshes.bundle", writer);
  ASSERT_TRUE(bundle);
  std::string error;
  const auto lid = bundle->LoadAsset<Mesh>("lid", &error);
  ASSERT_TRUE(lid) << error;
  // The glTF primitive has no index list, so the loader has to supply one index for each of the
  // three vertices.
  EXPECT_EQ(lid->indices.size(), 3u);
  EXPECT_EQ(bundle->LoadAsset<Mesh>("broken", &error), nullptr);
  EXPECT_NE(error.find("asset 'broken'"), std::string::npos) << error;

  auto box = bundle->LoadAsset<TemplateObject>("box", &error);
  ASSERT_TRUE(box) << error;
  EXPECT_EQ(box->root()->GetComponent<MeshRenderer>()->mesh, lid);
  std::vector<std::string> warnings;
  // Added only after the direct request for "broken" above, so the list holds just the warnings
  // from loading the "bad" template.
  engine->log().AddReceiver([&](const std::string& message, const std::string&, LogLevel level) {
    if (level == LogLevel::Warning) warnings.push_back(message);
  });
  auto bad = bundle->LoadAsset<TemplateObject>("bad", &error);
  ASSERT_TRUE(bad) << error;
  const std::shared_ptr<Mesh> placeholder = bad->root()->GetComponent<MeshRenderer>()->mesh;
  ASSERT_NE(placeholder, nullptr);
  EXPECT_TRUE(placeholder->failed);
  EXPECT_EQ(placeholder->name(), "broken");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("broken"), std::string::npos) << warnings[0];
}

// The sprite counterpart of the mesh placeholder: the template loads, the broken picture is
// replaced by a visible checked texture, and one warning names the bundle and the asset.
TEST_F(AssetBundleTest, ATemplateNamingAPictureThatDoesNotDecodeGetsAMagentaPlaceholder) {
  BundleWriter writer;
  writer.Add("scratched", "Sprite", "scratched.png", BytesOf("not a picture"));
  writer.Add("Card", "TemplateObject", "card.json", BytesOf(SpriteTemplate("Card", "scratched")));
  auto bundle = OpenOrFail("cards.bundle", writer);
  ASSERT_TRUE(bundle);
  std::vector<std::string> warnings;
  engine->log().AddReceiver([&](const std::string& message, const std::string&, LogLevel level) {
    if (level == LogLevel::Warning) warnings.push_back(message);
  });
  std::string error;
  auto card = bundle->LoadAsset<TemplateObject>("card", &error);
  ASSERT_TRUE(card) << error;
  const std::shared_ptr<Sprite> sprite = card->root()->GetComponent<SpriteRenderer>()->sprite;
  ASSERT_NE(sprite, nullptr);
  ASSERT_NE(sprite->texture, nullptr);
  const Texture& texture = *sprite->texture;
  EXPECT_EQ(texture.name(), "scratched");
  // Four bytes per pixel, RGBA. This is an ASSERT because the checks below read the first 12
  // bytes.
  ASSERT_EQ(texture.pixels.size(), static_cast<std::size_t>(texture.width * texture.height * 4));
  EXPECT_EQ(sprite->rect.width, static_cast<float>(texture.width));
  // The first pixel is magenta, its neighbour two cells on black: a check, not a colour.
  EXPECT_EQ(std::vector<std::uint8_t>(texture.pixels.begin(), texture.pixels.begin() + 4),
            (std::vector<std::uint8_t>{255, 0, 255, 255}));
  // Byte offset 8 is pixel 2 of the first row, at 4 bytes a pixel.
  EXPECT_EQ(std::vector<std::uint8_t>(texture.pixels.begin() + 8, texture.pixels.begin() + 12),
            (std::vector<std::uint8_t>{0, 0, 0, 255}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("bundle 'cards.bundle': asset 'scratched'"), std::string::npos)
      << warnings[0];
  // Asked for directly, the picture is still refused with its reason.
  EXPECT_EQ(bundle->LoadAsset<Sprite>("scratched", &error), nullptr);
}

// Runs the same steps for both kinds of unload. Unload(true) destroys the bundle's templates, and
// Unload(false) leaves them with the engine; in both cases live copies and sprites held elsewhere
// survive.
TEST_F(AssetBundleTest, ThoroughUnloadDestroysTemplatesAndPlainUnloadKeepsThem) {
  BundleWriter writer;
  writer.Add("panel", "TemplateObject", "panel.json", BytesOf(SpriteTemplate("Panel", "coin")));
  writer.Add("coin", "Sprite", "coin.png", MakePng(4, 4));
  for (const bool thorough : {true, false}) {
    SCOPED_TRACE(thorough ? "Unload(true)" : "Unload(false)");
    auto bundle = OpenOrFail("p.bundle", writer);
    ASSERT_TRUE(bundle);
    // A weak pointer watches the template without keeping it alive, so expiry shows that the
    // bundle and the engine have let go.
    std::weak_ptr<TemplateObject> weak;
    int rootId = 0;
    int childId = 0;
    std::shared_ptr<Sprite> sprite;
    {
      // The inner scope ends this strong reference before the unload. Held any longer, it would
      // keep the template alive and hide the difference between the two kinds.
      auto panel = bundle->LoadAsset<TemplateObject>("panel");
      ASSERT_TRUE(panel && panel->root());
      weak = panel;
      rootId = panel->root()->instanceId();
      childId = panel->root()->transform().GetChild(0)->sceneObject().instanceId();
      sprite = RendererOf(*panel)->sprite;
    }
    // A live copy belongs to the scene, not to the bundle.
    SceneObject& copy = engine->Instantiate(*weak.lock()->root());
    // Objects are remembered by id because an id can still be looked up after its object is
    // destroyed, when a reference would dangle.
    const int copyId = copy.instanceId();

    bundle->Unload(thorough);
    EXPECT_TRUE(bundle->isUnloaded());
    std::string error;
    EXPECT_EQ(bundle->LoadAsset<Sprite>("coin", &error), nullptr);
    EXPECT_NE(error.find("is unloaded"), std::string::npos) << error;

    const std::shared_ptr<TemplateObject> held = weak.lock();
    // One check for both passes: the template must be gone after a thorough unload and present
    // after a plain one.
    ASSERT_EQ(held != nullptr, !thorough) << "the engine keeps templates of a plain unload";
    if (thorough) {
      EXPECT_EQ(engine->ObjectById(rootId), nullptr);
      EXPECT_EQ(engine->ObjectById(childId), nullptr);
    } else {
      ASSERT_NE(held->root(), nullptr);
      EXPECT_EQ(engine->ObjectById(rootId), held->root());
      EXPECT_NE(engine->ObjectById(childId), nullptr);
    }
    EXPECT_NE(engine->ObjectById(copyId), nullptr);
    EXPECT_EQ(sprite->rect, Rect(0, 0, 4, 4)) << "other assets live on with their holders";
    bundle->Unload(true);  // idempotent: a second call changes nothing
    EXPECT_EQ(weak.expired(), thorough);
    EXPECT_TRUE(engine->Service<AssetBundleRegistry>().openBundles().empty());
  }
}

TEST_F(AssetBundleTest, TemplatesOfABundleThatOutlivesItsEngineAreDestroyedWithTheEngine) {
  BundleWriter writer;
  writer.Add("panel", "TemplateObject", "panel.json", BytesOf(R"({"name": "Panel"})"));
  // A second engine on the heap, because the fixture's engine cannot be destroyed in the middle of
  // a test. It has no render classes registered here, which is enough for a template without
  // components.
  auto other = std::make_unique<testing::TestEngine>();
  std::string error;
  auto bundle = AssetBundle::Open(**other, "p.bundle", writer.Finish(), error);
  ASSERT_TRUE(bundle) << error;
  auto panel = bundle->LoadAsset<TemplateObject>("panel");
  ASSERT_TRUE(panel && panel->root());
  other.reset();
  EXPECT_TRUE(bundle->isUnloaded());
  // The test still owns the TemplateObject, but its root went with the engine. The root pointer is
  // cleared, so a holder sees null and not a dangling object.
  EXPECT_EQ(panel->root(), nullptr);
  EXPECT_EQ(bundle->LoadAsset<TemplateObject>("panel"), nullptr);
  // Destroys the bundle explicitly while its engine is already gone, an order its destructor has
  // to cope with.
  bundle.reset();
}

}  // namespace
}  // namespace engine
