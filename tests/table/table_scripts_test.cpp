// The table's classes as scripts use them, through the real script host and registrars, and the
// demo table of the built-in content running headless on the virtual clock: taps injected on
// the touch areas drop coins that the pusher shoves into the catch zones, and every event
// reaches the table's scripts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "apps/shell/content.h"
#include "apps/shell/engine_config.h"
#include "apps/shell/options.h"
#include "apps/shell/physic_materials.h"
#include "apps/shell/render_materials.h"
#include "apps/shell/table_demo.h"
#include "demo_shell.h"
#include "platform/core/scene_manager.h"
#include "platform/core/settings.h"
#include "platform/framework/manager_registry.h"
#include "platform/input/input.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/coin_collider.h"
#include "platform/physics/physic_material.h"
#include "platform/physics/physics_body.h"
#include "platform/script/lua_state.h"
#include "platform/text/text_system.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scratch_card.h"
#include "platform/ui/ui_draw_list_builder.h"
#include "script/lua_manager.h"
#include "script/shell_lua_fixture.h"
#include "script/util.h"
#include "support/test_engine.h"
#include "table/coin_catcher.h"
#include "table/coin_item.h"
#include "table/coin_tower_animation.h"
#include "table/hot_cash_creator.h"
#include "table/pusher_move.h"
#include "table/pushfield_editor_data.h"
#include "table/pushfield_helper.h"
#include "table/shoujicao_move.h"
#include "table/slots.h"
#include "ui/auto_scroll_window.h"
#include "ui/timer_tools.h"

namespace {

using Com::Zq::Pushfield::CoinCatcher;
using Com::Zq::Pushfield::CoinItem;
using Com::Zq::Pushfield::PushfieldHelper;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// ---- the bindings, one class at a time ----

class TableBindingsTest : public engine::testing::ShellLuaFixture {
 protected:
  // Statics are cleared before the engine is built and again after it is torn down, so neither an
  // earlier test nor a later one in the same process sees this test's pusher state.
  void SetUp() override {
    PusherMove::ResetClassState();
    ShellLuaFixture::SetUp();
  }
  void TearDown() override {
    ShellLuaFixture::TearDown();
    PusherMove::ResetClassState();
  }
};

// No pusher component is created here. The test fills in the marker's id and its original position
// by hand, the two statics that tie the class-wide calls to an object in the scene.
TEST_F(TableBindingsTest, PusherMoveStaticInterfaceDrivesTheClassWideState) {
  std::vector<std::string> lines;
  // The receiver writes to a local vector by reference, so it has to be removed before the test
  // returns.
  const int id =
      engine->log().AddReceiver([&lines](const std::string& message, const std::string&,
                                         engine::LogLevel) { lines.push_back(message); });
  engine::SceneObject& marker = engine->CreateObject("PusherDestination");
  marker.transform().SetLocalPosition({1.0f, 0.5f, -13.0f});
  PusherMove::pusherDestinationId = marker.instanceId();
  PusherMove::originalDestination = {1.0f, 0.5f, -13.0f};

  // PushExtend(0.5) leaves the marker at x = 0.5 with z still -13, and PushReset further down
  // brings x back to the original 1.0.
  Run(R"(
    PusherMove.InitData(3)
    PusherMove.SetIsMove(true)
    PusherMove.SetPusherExtention(0.75)
    PusherMove.PushExtend(0.5)
  )");
  EXPECT_FLOAT_EQ(PusherMove::moveSpeed, 3.0f);
  EXPECT_TRUE(PusherMove::pusherMoving);
  EXPECT_FLOAT_EQ(PusherMove::pusherExtention, 0.75f);
  EXPECT_TRUE(PusherMove::isPusherParExtenting);
  EXPECT_FALSE(PusherMove::isStart);  // the bar goes backward at first
  EXPECT_FLOAT_EQ(marker.transform().localPosition().x, 0.5f);
  EXPECT_FLOAT_EQ(marker.transform().localPosition().z, -13.0f);
  EXPECT_THAT(lines, Contains("_pusherMoving==True"));

  Run("PusherMove.SetSpeed(1.5) PusherMove.SetIsMove(false) PusherMove.PushReset()");
  EXPECT_FLOAT_EQ(PusherMove::moveSpeed, 1.5f);
  EXPECT_FALSE(PusherMove::pusherMoving);
  EXPECT_FLOAT_EQ(marker.transform().localPosition().x, 1.0f);
  EXPECT_THAT(lines, Contains("_pusherMoving==False"));
  engine->log().RemoveReceiver(id);

  // Each pair is a script that has to fail and a piece of text its error has to contain. The
  // second case asks only for the function's name, so a script author can tell which call was
  // refused.
  ExpectFailures({{"PusherMove.InitData('fast')", "number expected"},
                  {"PusherMove.PushExtend({})", "PusherMove.PushExtend"}});
}

// Values travel both ways: what C++ sets is asserted in Lua, and what Lua sets is checked on the
// component afterwards, which proves that scripts work on the object itself and not on a copy.
TEST_F(TableBindingsTest, CoinItemFieldsAreReadAndWrittenByScripts) {
  engine::SceneObject& body = engine->CreateObject("coin");
  auto& coin = body.AddComponent<CoinItem>();
  coin.Catcher = "ShouJiCaoCatcher";
  coin.Mass = 0.01f;
  SetGlobal("coin", &coin);
  SetGlobal("body", engine::Value(&body));
  // Mass is compared with a tolerance because 0.01f widened to Lua's double is not exactly 0.01.
  // The test of coin.Go against body needs the same object to compare equal each time it is handed
  // to Lua.
  Run(R"(
    assert(coin.onPlatform == true)
    assert(coin.Catcher == "ShouJiCaoCatcher")
    assert(math.abs(coin.Mass - 0.01) < 1e-6)
    coin.Id = "1"
    coin.IdentityId = "coin-7"
    coin.Go = body
    coin.Ratio = 3
    coin.TimerActions = { 11, 12 }
    coin.onPlatform = false
    coin.Size = 0.7
    assert(coin.Go == body and coin.TimerActions[2] == 12)
  )");
  EXPECT_EQ(coin.Id, "1");
  EXPECT_EQ(coin.IdentityId, "coin-7");
  EXPECT_EQ(coin.Go, &body);
  EXPECT_EQ(coin.Ratio, 3);
  EXPECT_EQ(coin.TimerActions, (std::vector<int>{11, 12}));
  EXPECT_FALSE(coin.onPlatform);
  EXPECT_FLOAT_EQ(coin.Size, 0.7f);
  // Lua's own truthiness does not apply to a bool field: the number 1 is refused rather than taken
  // as true.
  ExpectFailures(
      {{"coin.Ratio = 'many'", "number expected"}, {"coin.onPlatform = 1", "boolean expected"}});
}

// References that were never set have to read as nil, so that scripts can test them with a plain
// comparison.
TEST_F(TableBindingsTest, CoinCatcherQueuesSpinsAndShowsItsReferences) {
  engine::SceneObject& zone = engine->CreateObject("ShouJiCaoCatcher");
  auto& catcher = zone.AddComponent<CoinCatcher>();
  SetGlobal("zone", &catcher);
  Run(R"(
    zone:AddSlotsCount()
    zone:AddSlotsCount()
    assert(zone.anim == nil and zone.roll == nil and zone.aniEdgeR == nil)
  )");
  EXPECT_EQ(catcher.slotsCount, 2);
}

TEST_F(TableBindingsTest, PushfieldHelperPathsAndPointerSize) {
  engine::SceneObject& object = engine->CreateObject("Pushfield");
  auto& helper = object.AddComponent<PushfieldHelper>();
  SetGlobal("helper", &helper);
  // The expected answer is spliced into the script from the pointer size of this build. With
  // 8-byte pointers Lua sees assert(helper:IsAndroid64bit() == true), otherwise the same line with
  // false.
  Run(R"(
    helper.coinDataPath = "coins/"
    helper.dataRoot = "root/"
    assert(helper:IsAndroid64bit() == )" +
      std::string(sizeof(void*) == 8 ? "true" : "false") + R"()
  )");
  EXPECT_EQ(helper.coinDataPath, "coins/");
  EXPECT_EQ(helper.dataRoot, "root/");
}

// A configuration record with one coin kind and one item kind, started.
class EditorDataBindingsTest : public TableBindingsTest {
 protected:
  // The base set-up comes first because it makes the engine used here. The kinds get their ids and
  // sizes, and are put in the two lists, before the step, since the index is built when the record
  // starts and the queries by id answer from it.
  void SetUp() override {
    TableBindingsTest::SetUp();
    engine::SceneObject& tools = engine->CreateObject("PushfieldTools");
    data = &tools.AddComponent<PushfieldEditorData>();
    coin = &engine->CreateObject("Coin1", &tools.transform()).AddComponent<CoinItem>();
    coin->Id = "1";
    coin->Mass = 0.01f;
    coin->Size = 0.7f;
    coin->Height = 0.1f;
    item = &engine->CreateObject("Item1", &tools.transform()).AddComponent<CoinItem>();
    item->Id = "101";
    item->Mass = 0.03f;
    item->Size = 1.0f;
    item->Height = 0.16f;
    data->Coins = {coin};
    data->Items = {item};
    engine->Step(0.02);  // starts the record: the kinds are indexed
    SetGlobal("data", data);
    SetGlobal("coin", coin);
    SetGlobal("item", item);
  }
  // These point to components that belong to the engine's scene objects; the fixture does not own
  // them.
  PushfieldEditorData* data = nullptr;
  CoinItem* coin = nullptr;
  CoinItem* item = nullptr;
};

// A size answers with the kind's Size as x and its Height as y, so item 101 gives 1.0 and 0.16.
// Coins and items share one index, CoinItems, which is why their ids have to differ.
TEST_F(EditorDataBindingsTest, KindQueriesAnswerFromTheKindsAndFallBackForUnknownIds) {
  Run(R"(
    local size = data:GetSizeById("101")
    assert(math.abs(size.x - 1.0) < 1e-6 and math.abs(size.y - 0.16) < 1e-6)
    assert(math.abs(data:GetMassById("1") - 0.01) < 1e-6)
    assert(data.CoinItems["1"] == coin and data.CoinItems["101"] == item)
    assert(#data.Coins == 1 and data.Coins[1] == coin and data.Items[1] == item)
    assert(math.abs(data:GetFreeCoinTime() - 40) < 1e-6)
    assert(math.abs(data:GetCanThrowCoinTime() - 0.7) < 1e-6)
  )");
  // An unknown id does not raise a script error: it answers with a size of 0.7 by 0.7 and a mass
  // of 1, so the script runs on to its end.
  Run(R"(
    local size = data:GetSizeById("missing")
    assert(math.abs(size.x - 0.7) < 1e-6 and math.abs(size.y - 0.7) < 1e-6)
    assert(data:GetMassById("missing") == 1)
  )");
  // The fallback is not silent, as an error naming the missing id is logged.
  EXPECT_THAT(errors, Contains(HasSubstr("没有找到指定Id：missing的Item数据")));
}

// Covers the record's plain fields, the effect lists and the constructors scripts use to make new
// entries. Both ways of making one are used: calling the class, as in BombData(), and
// WealthGodData.New().
TEST_F(EditorDataBindingsTest, RecordFieldsAndEffectListsRoundTrip) {
  // UpdateF takes the static friction first and the dynamic friction second. In the bomb list, the
  // change to the first entry is invisible through data until the whole list is assigned, and the
  // write at index 4 makes the assigned list four long.
  Run(R"(
    assert(data.PusherMoveSpeed == 2 and math.abs(data.ThrowCoinIntervalTime - 0.2) < 1e-6)
    data.MultiCoinCount = 4
    data.PusherMoveSpeed = 2.5
    data:UpdateF(0.5, 0.25, 0)
    assert(data.CoinStaticFriction == 0.5 and data.CoinDynamicFriction == 0.25)

    local hammers = data.HammerDatas
    assert(#hammers == 3 and hammers[3].Level == 3 and hammers[1].HammerYForce == 4000)

    -- the lists are copies: a change is kept once the list is assigned back
    local bombs = data.BombDatas
    bombs[1].BombCount = 5
    assert(data.BombDatas[1].BombCount == 1)
    local extra = BombData()
    extra.Level = 4
    bombs[4] = extra
    data.BombDatas = bombs

    local god = WealthGodData.New()
    assert(god.WealthCount == 5 and god.WealthGiftId == 11 and god.Level == 0)
    local shake = ShakeData()
    assert(math.abs(shake.ShakeZForce + 100) < 1e-6)

    data.PlatformsPhysicsMaterials = {}
    assert(next(data.PlatformsPhysicsMaterials) == nil)
  )");
  EXPECT_EQ(data->MultiCoinCount, 4);
  EXPECT_FLOAT_EQ(data->PusherMoveSpeed, 2.5f);
  // A fatal check, because the lines below index the vector up to 3. Lua's entries 1 and 4 are 0
  // and 3 here.
  ASSERT_EQ(data->BombDatas.size(), 4u);
  EXPECT_EQ(data->BombDatas[0].BombCount, 5);
  EXPECT_EQ(data->BombDatas[3].Level, 4);
  // One element of the wrong type is enough for a list to be refused, with the property's name in
  // the error.
  ExpectFailures({{"data.HammerDatas = { HammerData(), 3 }", "HammerDatas"},
                  {"data.MultiCoinCount = 'four'", "number expected"}});
}

// The record's materials are the very ones the colliders use: a script that changes one
// changes the live table.
TEST_F(EditorDataBindingsTest, PhysicMaterialsAreReadAndWrittenThroughTheRecordAndTheColliders) {
  engine::SceneObject& platforms = engine->CreateObject("Platforms");
  auto& platform =
      engine->CreateObject("Platform1", &platforms.transform()).AddComponent<engine::BoxCollider>();
  auto& bar = engine->CreateObject("PushBar").AddComponent<engine::BoxCollider>();
  data->InitPhysics();
  ASSERT_EQ(data->PlatformsPhysicsMaterials.size(), 1u);
  SetGlobal("platform", &platform);
  Run(R"(
    local m = data.PlatformsPhysicsMaterials[1]
    assert(m.kind == "PhysicMaterial" and math.abs(m.staticFriction - 0.6) < 1e-6)
    assert(m.frictionCombine == PhysicMaterialCombine.Average and m.bounciness == 0)
    m.staticFriction = 0.25
    m.dynamicFriction = 0.125
    m.bounciness = 0.5
    m.frictionCombine = PhysicMaterialCombine.Minimum
    m.bounceCombine = PhysicMaterialCombine.Maximum
    -- the collider holds the same material
    local shared = platform.sharedMaterial
    assert(shared == m and shared.staticFriction == 0.25)
    data.PusherMaterial.dynamicFriction = 0.75
  )");
  const engine::PhysicMaterial& live = platform.material();
  EXPECT_FLOAT_EQ(live.staticFriction, 0.25f);
  EXPECT_FLOAT_EQ(live.dynamicFriction, 0.125f);
  EXPECT_FLOAT_EQ(live.bounciness, 0.5f);
  EXPECT_EQ(live.frictionCombine, engine::PhysicMaterialCombine::Minimum);
  EXPECT_EQ(live.bounceCombine, engine::PhysicMaterialCombine::Maximum);
  EXPECT_FLOAT_EQ(bar.material().dynamicFriction, 0.75f);
  ExpectFailures({{"data.PusherMaterial.frictionCombine = 7", "is not a PhysicMaterialCombine"},
                  {"data.PusherMaterial.bounciness = 'high'", "number expected"}});
  EXPECT_EQ(bar.material().frictionCombine, engine::PhysicMaterialCombine::Average);
}

// Fields that refer to scene objects hold them by instance id: once the objects are destroyed
// and freed, scripts, scene-data reads and the components' own frames see none (run under
// AddressSanitizer, a field still holding a pointer would be a use after free here).
TEST_F(TableBindingsTest, ObjectFieldsReadAsNoneOnceTheirObjectsAreGone) {
  auto make = [this](const char* name) -> engine::SceneObject& {
    return engine->CreateObject(name);
  };
  auto& coin = make("Coin").AddComponent<CoinItem>();
  auto& slot = make("Slot").AddComponent<shoujicaoMove>();
  auto& tower = make("Tower").AddComponent<CoinTowerAnimation>();
  auto& creator = make("HotCash").AddComponent<HotCashCreator>();
  auto& data = make("PushfieldTools").AddComponent<PushfieldEditorData>();
  std::vector<engine::SceneObject*> targets;
  for (const char* name : {"Go", "Left", "Right", "Effect", "Reel", "Template", "Kind", "Item"}) {
    targets.push_back(&make(name));
  }
  coin.Go = targets[0];
  slot.LeftGo = targets[1];
  slot.RightGO = targets[2];
  tower.Effect = targets[3];
  creator.reel = targets[4];
  creator.templateObject = targets[5];
  data.Coins = {&targets[6]->AddComponent<CoinItem>()};
  data.Items = {&targets[7]->AddComponent<CoinItem>()};
  engine->Step(0.02);
  for (auto [name, component] :
       std::vector<std::pair<const char*, engine::Component*>>{{"coin", &coin},
                                                               {"slot", &slot},
                                                               {"tower", &tower},
                                                               {"creator", &creator},
                                                               {"data", &data}}) {
    SetGlobal(name, component);
  }
  const std::string allThere = R"(
    assert(coin.Go.name == "Go" and slot.LeftGo.name == "Left" and slot.RightGO.name == "Right")
    assert(tower.Effect.name == "Effect" and creator.reel.name == "Reel")
    assert(creator.template.name == "Template")
    assert(#data.Coins == 1 and #data.Items == 1 and data.Coins[1].sceneObject.name == "Kind")
  )";
  Run(allThere);

  for (engine::SceneObject* target : targets) engine->Destroy(*target);
  engine->Step(0.02);  // destroyed at the end of the frame: freed now
  ASSERT_EQ(engine->Find("Go"), nullptr);
  Run(R"(
    assert(coin.Go == nil and slot.LeftGo == nil and slot.RightGO == nil)
    assert(tower.Effect == nil and creator.reel == nil and creator.template == nil)
    assert(#data.Coins == 0 and #data.Items == 0)
    tower:DoAnimation()
  )");
  // Scene-data reads of the fields: no object.
  auto noObject = [](const engine::Value& v) {
    auto* object = v.get_if<engine::SceneObject*>();
    return object != nullptr && *object == nullptr;
  };
  const engine::ClassInfo* info = engine->classes().Find<CoinItem>();
  const engine::ClassInfo* slotInfo = engine->classes().Find<shoujicaoMove>();
  ASSERT_TRUE(info != nullptr && slotInfo != nullptr);
  EXPECT_TRUE(noObject(info->FindField("Go")->get(coin)));
  EXPECT_TRUE(noObject(slotInfo->FindField("LeftGo")->get(slot)));
  // The components go on without their objects: the slot keeps moving, the reel is missing.
  errors.clear();
  creator.Create();
  EXPECT_THAT(errors, Contains(HasSubstr("the reel or the template is missing")));
  for (int i = 0; i < 5; ++i) engine->Step(1.0);
}

// Fourteen coins fill two groups of seven in the order they were created: coin 0 is groups[1][1],
// and coin 13, the seventh of the second group, is groups[2][7]. The groups are generated before
// the script runs, since it indexes them at once.
TEST_F(TableBindingsTest, CoinTowerGroupsAreCoinObjectsForScripts) {
  engine::SceneObject& towerObject = engine->CreateObject("CoinTower");
  std::vector<engine::SceneObject*> coins;
  for (int i = 0; i < 14; ++i) {
    coins.push_back(&engine->CreateObject("coin" + std::to_string(i), &towerObject.transform()));
  }
  auto& tower = towerObject.AddComponent<CoinTowerAnimation>();
  tower.GenerateCoinGroups();
  SetGlobal("tower", &tower);
  SetGlobal("first", engine::Value(coins[0]));
  SetGlobal("last", engine::Value(coins[13]));
  Run(R"(
    local groups = tower.CoinGroups
    assert(groups[1][1] == first and groups[2][7] == last)
    tower.DoGene = true
    tower.CollapseForce = Vector3(0, 1, 0)
    tower:DoVisiable(false)
    assert(tower.HasCollapsed == false)
  )");
  EXPECT_TRUE(tower.DoGene);
  EXPECT_FLOAT_EQ(tower.CollapseForce.y, 1.0f);
  // DoVisiable(false) acts on the coins themselves; one from the middle of the first group is
  // taken as a sample.
  EXPECT_FALSE(coins[5]->activeSelf());
}

// ---- the demo table's settings ----

engine::Settings SettingsOf(const std::string& json) {
  // Malformed JSON would already throw in the parser, so the cases below use well-formed text with
  // unsuitable values.
  return engine::Settings::FromJson(nlohmann::json::parse(json), "settings.json");
}

TEST(TableSettingsTest, MaterialsResolveByNameOneSharedInstanceEach) {
  const auto resolve = shell::PhysicMaterialResolver(shell::ReadPhysicMaterials(SettingsOf(R"({
    "physics": {"materials": {
      "Coin": {"staticFriction": 0.3, "dynamicFriction": 0.25, "bounciness": 0.05,
               "frictionCombine": "minimum", "bounceCombine": "maximum"},
      "Plain": {}}}})")));
  // The resolver hands out a more general pointer, and the cast gives null if the asset is not a
  // PhysicMaterial, hence the check before it is used.
  auto coin = std::dynamic_pointer_cast<engine::PhysicMaterial>(resolve("Coin"));
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->name(), "Coin");
  EXPECT_FLOAT_EQ(coin->staticFriction, 0.3f);
  EXPECT_FLOAT_EQ(coin->dynamicFriction, 0.25f);
  EXPECT_FLOAT_EQ(coin->bounciness, 0.05f);
  EXPECT_EQ(coin->frictionCombine, engine::PhysicMaterialCombine::Minimum);
  EXPECT_EQ(coin->bounceCombine, engine::PhysicMaterialCombine::Maximum);
  // Compares pointers, not contents: asking twice has to give the same instance, so objects naming
  // one material share it.
  EXPECT_EQ(resolve("Coin"), coin);
  auto plain = std::dynamic_pointer_cast<engine::PhysicMaterial>(resolve("Plain"));
  ASSERT_NE(plain, nullptr);
  // The expected value is read from a default-made material, so the test still holds if the
  // engine's default changes.
  EXPECT_FLOAT_EQ(plain->staticFriction, engine::PhysicMaterial().staticFriction);
  // An unknown name gives null instead of throwing, and settings without a physics section give an
  // empty set of materials.
  EXPECT_EQ(resolve("Missing"), nullptr);
  EXPECT_TRUE(shell::ReadPhysicMaterials(SettingsOf("{}")).empty());
}

TEST(TableSettingsTest, RenderMaterialsAndBuiltInMeshesResolveBeforeThePhysicMaterials) {
  const engine::Settings settings = SettingsOf(R"({
    "render": {"materials": {"Glass": {"color": [0.5, 0.6, 0.7, 0.25], "renderQueue": 3000,
                                       "shader": "Unlit/Transparent"},
                             "Plain": {}}},
    "physics": {"materials": {"Coin": {}}}})");
  const engine::BuiltInMeshes meshes;
  const auto resolve = shell::RenderAssetResolver(
      shell::ReadRenderMaterials(settings), meshes,
      shell::PhysicMaterialResolver(shell::ReadPhysicMaterials(settings)));
  auto glass = std::dynamic_pointer_cast<engine::Material>(resolve("Glass"));
  ASSERT_NE(glass, nullptr);
  EXPECT_EQ(glass->color(), (engine::Color{0.5f, 0.6f, 0.7f, 0.25f}));
  EXPECT_EQ(glass->renderQueue, 3000);
  EXPECT_EQ(glass->shaderName, "Unlit/Transparent");
  EXPECT_TRUE(glass->transparent());
  EXPECT_EQ(resolve("Glass"), glass);
  auto plain = std::dynamic_pointer_cast<engine::Material>(resolve("Plain"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->color(), engine::Color::white());
  EXPECT_EQ(resolve("Cylinder"), meshes.cylinder());
  EXPECT_NE(std::dynamic_pointer_cast<engine::PhysicMaterial>(resolve("Coin")), nullptr);
  EXPECT_EQ(resolve("Missing"), nullptr);

  struct Case {
    const char* json;
    const char* key;
  };
  const Case bad[] = {
      {R"({"render": {"materials": 3}})", "'render.materials'"},
      {R"({"render": {"materials": {"A": {"colour": [1, 1, 1]}}}})",
       "'render.materials.A.colour' is not a material setting"},
      {R"({"render": {"materials": {"A": {"color": [1, 1]}}}})", "'render.materials.A.color'"},
      {R"({"render": {"materials": {"A": {"color": [1, 2, 1]}}}})", "'render.materials.A.color'"},
      {R"({"render": {"materials": {"A": {"renderQueue": 2000.5}}}})",
       "'render.materials.A.renderQueue' must be an integer from 0 to 5000"},
      {R"({"render": {"materials": {"A": {"renderQueue": 6000}}}})",
       "'render.materials.A.renderQueue'"},
      {R"({"render": {"materials": {"A": {"shader": ""}}}})", "'render.materials.A.shader'"},
  };
  for (const Case& c : bad) {
    try {
      shell::ReadRenderMaterials(SettingsOf(c.json));
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const engine::SettingsError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.key)) << c.json;
    }
  }
}

// Each case has to throw a SettingsError whose text names the full dotted key. The exception is
// caught by hand because the message matters as well as the type, and a case that is accepted only
// adds a failure, so the remaining ones still run.
TEST(TableSettingsTest, BadMaterialsAndDemoSettingsAreRefusedNamingTheKey) {
  struct Case {
    const char* json;
    const char* key;
  };
  // The cases go from the outside in: the wrong type for the whole section, then for one material,
  // then an unknown setting, and last values that are out of range or not a known combine mode.
  const Case materials[] = {
      {R"({"physics": {"materials": []}})", "'physics.materials'"},
      {R"({"physics": {"materials": {"Coin": 1}}})", "'physics.materials.Coin'"},
      {R"({"physics": {"materials": {"Coin": {"friction": 1}}}})",
       "'physics.materials.Coin.friction' is not a material setting"},
      {R"({"physics": {"materials": {"Coin": {"staticFriction": -1}}}})",
       "'physics.materials.Coin.staticFriction'"},
      {R"({"physics": {"materials": {"Coin": {"bounciness": 1.5}}}})",
       "'physics.materials.Coin.bounciness' must be a number from 0 to 1"},
      {R"({"physics": {"materials": {"Coin": {"bounceCombine": "sum"}}}})",
       "'physics.materials.Coin.bounceCombine'"},
  };
  for (const Case& c : materials) {
    try {
      shell::ReadPhysicMaterials(SettingsOf(c.json));
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const engine::SettingsError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.key)) << c.json;
    }
  }
  // 4294967296 is 2 to the power 32, one more than an unsigned 32-bit number can hold, so the seed
  // is bounded above as well as below.
  const Case demo[] = {
      {R"({"table": {"tapsPerSecond": -1}})", "'table.tapsPerSecond'"},
      {R"({"table": {"seed": -3}})", "'table.seed'"},
      {R"({"table": {"seed": 4294967296}})", "'table.seed'"},
  };
  for (const Case& c : demo) {
    try {
      shell::ReadTableDemoOptions(SettingsOf(c.json), {});
      ADD_FAILURE() << "accepted " << c.json;
    } catch (const engine::SettingsError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.key)) << c.json;
    }
  }
  // With no seed in the options, the one from the settings is used, here 9.
  shell::Options options;
  const auto fromSettings = shell::ReadTableDemoOptions(
      SettingsOf(R"({"table": {"tapsPerSecond": 2, "seed": 9}})"), options);
  EXPECT_DOUBLE_EQ(fromSettings.tapsPerSecond, 2.0);
  EXPECT_EQ(fromSettings.seed, 9u);
  options.seed = 5;  // --seed wins
  EXPECT_EQ(shell::ReadTableDemoOptions(SettingsOf(R"({"table": {"seed": 9}})"), options).seed, 5u);
}

// Sixty frames make one second, in which ten taps a second would have shown if the demo tapped
// without a table. The missing summary is nullopt rather than an empty line.
TEST(TableDemoTest, WithoutATableItTapsNothingAndHasNoLine) {
  engine::testing::TestEngine engine;
  engine->CreateObject("Main Camera").SetTag("MainCamera");
  shell::TableDemo demo(*engine, {10.0, 1});
  for (int i = 0; i < 60; ++i) engine->Step(1.0 / 60.0);
  EXPECT_EQ(demo.taps(), 0);
  EXPECT_EQ(demo.SummaryLine(), std::nullopt);
}

// ---- the demo table of the built-in content, headless ----

// The shell's set-up of an engine on a copy of the built-in content (settings, classes,
// bindings, materials, build list) as a desktop editor, whose packaged scripts are plain: the
// content's scripts are copied where the packaged ones go. The game's host object and its
// script host are started on the content's Main.lua.
class DemoTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PusherMove::ResetClassState();
    content.emplace(demo_shell::CopyContent(PUSHER_CONTENT_DIR, dir.path()));
    Boot();
  }
  void TearDown() override {
    engine.reset();
    PusherMove::ResetClassState();
  }

  // A fresh engine on the content, the script host started (the pusher's class-wide state
  // starts afresh too, as in a new process).
  void Boot() {
    engine.reset();
    PusherMove::ResetClassState();
    errors.clear();
    lines.clear();
    engine = demo_shell::MakeEngine(*content, dir.path() / "data");
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, engine::LogLevel level) {
          if (level >= engine::LogLevel::Error) errors.push_back(message);
          lines.push_back(message);
        });
    lua = &demo_shell::StartScripts(*engine);
  }

  std::optional<double> Number(const std::string& expression) {
    return demo_shell::Number(*lua, expression);
  }

  // Runs `seconds` of 60 frames a second; the bar's lowest and highest z are kept.
  void RunFor(double seconds) {
    // Adding 0.5 rounds to the nearest frame count, so a product that falls just short of a whole
    // number loses no frame: 2.0 seconds give 120.
    const int frames = static_cast<int>(seconds * 60.0 + 0.5);
    for (int i = 0; i < frames; ++i) {
      engine->Step(1.0 / 60.0);
      // Looked up again on each frame, because the bar does not exist until the table scene is in
      // and a pointer must not be kept across a scene load.
      if (engine::SceneObject* bar = engine->Find("PushBar")) {
        const float z = bar->transform().position().z;
        barMin = std::min(barMin, z);
        barMax = std::max(barMax, z);
      }
    }
  }

  engine::testing::TempDir dir;
  std::optional<shell::Content> content;
  std::unique_ptr<engine::Engine> engine;
  LuaManager* lua = nullptr;
  std::vector<std::string> errors;
  std::vector<std::string> lines;
  // Start far outside any real position, the wrong way round, so the first sample replaces both.
  float barMin = 1e9f;
  float barMax = -1e9f;
};

// The whole chain in one run: injected taps, touch areas, coins, the pusher, the catch zones and
// the counters the scripts keep in PusherTable.
TEST_F(DemoTableTest, TapsDropCoinsThatThePusherShovesIntoTheCatchZones) {
  shell::TableDemo demo(*engine, {4.0, 7});
  RunFor(2.0);  // the scripts bring the table in a second after they start
  ASSERT_EQ(engine->scenes().activeSceneName(), "SceneTable") << ::testing::PrintToString(lines);
  // Fatal, since without a ready table none of the later counts mean anything. The first logged
  // error is printed as the likely cause.
  ASSERT_EQ(Number("PusherTable.ready and 1 or 0"), 1.0) << (errors.empty() ? "" : errors[0]);
  EXPECT_TRUE(PusherMove::pusherMoving);
  EXPECT_FLOAT_EQ(PusherMove::moveSpeed, 2.0f);
  EXPECT_THAT(lines, Contains("_pusherMoving==True"));
  // An unreadable count becomes 0 here and -1 for those below, values that fail the checks instead
  // of passing unnoticed.
  const double heap = Number("PusherTable.LiveCoins()").value_or(0);
  EXPECT_GT(heap, 50);

  RunFor(24.0);
  const double dropped = Number("PusherTable.dropped").value_or(-1);
  const double landed = Number("PusherTable.landed").value_or(-1);
  const double caught = Number("PusherTable.caught").value_or(-1);
  const double destroyed = Number("PusherTable.destroyed").value_or(-1);
  // Every tap lands on a touch area, so each drops a coin (taps come 0.25 s apart, more than
  // the table's 0.2 s throw interval); those that land on the table itself rather than on
  // other coins report it.
  EXPECT_GE(demo.taps(), 95);
  // At four taps a second, the 24 seconds just run make 96 taps, so the bound of 95 leaves room
  // for one at the edge.
  EXPECT_EQ(dropped, demo.taps());
  EXPECT_GT(landed, 0);
  // The bar strokes between its back limit and its marker.
  EXPECT_NEAR(barMin, PusherMove::kBackLimit, 0.1f);
  // The bar is sampled once a frame and may turn between two samples, hence the tolerance.
  EXPECT_NEAR(barMax, -13.6f, 0.1f);
  // Coins fall into the catch zones; each one the scripts remove counts as destroyed.
  EXPECT_GT(caught, 0);
  EXPECT_GE(destroyed, caught);
  EXPECT_GT(Number("PusherTable.spins").value_or(0), 0) << "a spin follows a centre-slot catch";
  // The counts are cast to int because to_string on a double would print six decimals.
  EXPECT_EQ(demo.SummaryLine(), "table: " + std::to_string(static_cast<int>(dropped)) +
                                    " coins dropped, " + std::to_string(static_cast<int>(caught)) +
                                    " caught, " + std::to_string(static_cast<int>(destroyed)) +
                                    " destroyed (" + std::to_string(demo.taps()) + " taps)");
  // The one error-level line is the data path, which the table's helper logs on purpose.
  EXPECT_THAT(errors, ::testing::ElementsAre(Util::DataPath(*engine)));
}

// The table record's GetMaterial copies the coin settings onto a coin's mesh collider; the
// demo's coins are CoinColliders, and that is the collider it sets, on that coin alone.
TEST_F(DemoTableTest, GetMaterialSetsTheCoinColliderOfALiveCoin) {
  RunFor(2.0);
  ASSERT_EQ(Number("PusherTable.ready and 1 or 0"), 1.0) << (errors.empty() ? "" : errors[0]);
  auto* data = engine->FindComponent<PushfieldEditorData>(true);
  ASSERT_NE(data, nullptr);
  std::vector<engine::CoinCollider*> live;
  for (auto* coin : engine->FindComponents<Com::Zq::Pushfield::CoinItem>()) {
    auto* collider = coin->sceneObject().GetComponent<engine::CoinCollider>();
    if (collider != nullptr && collider->inWorld()) live.push_back(collider);
  }
  ASSERT_GE(live.size(), 2u);
  engine::CoinCollider& coin = *live[0];
  EXPECT_EQ(coin.sceneObject().GetComponent<engine::MeshCollider>(), &coin);
  const float before = live[1]->material().staticFriction;
  data->UpdateF(0.9f, 0.8f, 0.4f);
  errors.clear();
  data->GetMaterial(&coin.sceneObject());
  EXPECT_THAT(errors, ::testing::IsEmpty());
  EXPECT_FLOAT_EQ(coin.material().staticFriction, 0.9f);
  EXPECT_FLOAT_EQ(coin.material().dynamicFriction, 0.8f);
  EXPECT_FLOAT_EQ(coin.material().bounciness, 0.4f);
  EXPECT_FLOAT_EQ(live[1]->material().staticFriction, before);
  EXPECT_TRUE(coin.inWorld());
}

TEST_F(DemoTableTest, TheSameSeedRepeatsTheRunOnTheVirtualClock) {
  std::string first;
  {
    // The inner scope ends the first demo before Boot destroys the engine it holds a reference to;
    // only the summary text is carried over.
    shell::TableDemo demo(*engine, {4.0, 11});
    RunFor(8.0);
    first = demo.SummaryLine().value_or("");
  }
  Boot();
  // The same rate and seed on a fresh engine. Equal counts need the taps, the physics and the
  // scripts to depend on nothing but the seed and the stepped time.
  shell::TableDemo demo(*engine, {4.0, 11});
  RunFor(8.0);
  EXPECT_EQ(demo.SummaryLine().value_or(""), first);
  // Keeps two equal lines from passing when both merely say that the table gave no counts.
  EXPECT_THAT(first, Not(HasSubstr("gave no counts")));
}

TEST_F(DemoTableTest, TheNewsCarouselOverTheTableFollowsInjectedPointerDrags) {
  RunFor(2.0);
  ASSERT_EQ(Number("PusherTable.ready and 1 or 0"), 1.0);
  engine::SceneObject* strip = engine->Find("NewsCanvas/News");
  ASSERT_NE(strip, nullptr) << ::testing::PrintToString(lines);
  auto* window = strip->GetComponent<AutoScrollWindow>();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->CellCount(), 4);
  EXPECT_EQ(Number("NewsList.index"), 0.0);
  EXPECT_THAT(lines, Contains("NewsList: 4 headlines, first: Coin rain every hour on the hour"));

  // A flick to the left across the strip, near the top of the screen, brings the next headline.
  auto& input = engine->Service<engine::Input>();
  const float y = static_cast<float>(engine->screen().height()) - 80.0f;
  input.PressAt({900, y});
  RunFor(1.0 / 60.0);
  for (int i = 1; i <= 10; ++i) {
    input.InjectPointerMove({900.0f - 70.0f * i, y});
    RunFor(1.0 / 60.0);
  }
  input.ReleaseAt({200, y});
  RunFor(0.5);
  EXPECT_EQ(Number("NewsList.index"), 1.0);
  EXPECT_THAT(lines, Contains("NewsList: headline 1: Slot spins pay double tonight"));
  // The press was on the strip, not on the table.
  EXPECT_EQ(Number("PusherTable.dropped"), 0.0);

  // Left alone, it moves on by itself every four seconds.
  RunFor(4.5);
  EXPECT_EQ(Number("NewsList.index"), 2.0);
}

// The headline's glyphs sit on the strip's centre line, not against its top edge.
TEST_F(DemoTableTest, TheNewsHeadlineIsDrawnOnTheStripsCentreLine) {
  RunFor(2.0);
  engine::SceneObject* strip = engine->Find("NewsCanvas/News");
  ASSERT_NE(strip, nullptr);
  engine::Vector2 centre;
  ASSERT_TRUE(
      strip->GetComponent<engine::RectTransform>()->LocalPointToScreenPoint({0, 0}, centre));
  engine::UiDrawList list;
  engine->Service<engine::UiDrawListBuilder>().Build(list);
  const float width = static_cast<float>(engine->screen().width());
  const engine::Vector2 solid = engine->Service<engine::TextSystem>().atlas().SolidUv();
  float low = 1e9f;
  float high = -1e9f;
  for (const engine::UiDrawCommand& command : list.commands) {
    if (!command.alphaOnly) continue;  // glyphs, and plain images drawn from the atlas
    for (std::uint32_t i = 0; i < command.indexCount; ++i) {
      const engine::UiVertex& v = list.vertices.at(list.indices.at(command.firstIndex + i));
      if (v.uv == solid) continue;  // the strip's backgrounds
      // The headline on screen, in the strip (the other cells wait beside the screen).
      if (v.position.x < 0 || v.position.x > width || std::abs(v.position.y - centre.y) > 80)
        continue;
      low = std::min(low, v.position.y);
      high = std::max(high, v.position.y);
    }
  }
  ASSERT_LT(low, high) << "no headline glyphs in the strip";
  EXPECT_NEAR((low + high) / 2, centre.y, 10.0f) << low << " " << high;
}

// No TableDemo is made, so the single tap below is the only input the table gets.
TEST_F(DemoTableTest, TapsOffTheTouchAreasDropNothing) {
  RunFor(2.0);
  ASSERT_EQ(Number("PusherTable.ready and 1 or 0"), 1.0);
  auto& input = engine->Service<engine::Input>();
  // The screen's top corner shows the room above the table, not a touch area.
  input.PressAt({5.0f, static_cast<float>(engine->screen().height()) - 5.0f});
  // Released at the point where it was pressed, with no step in between, so the tap is a click in
  // one place and not a drag.
  input.ReleaseAt({5.0f, static_cast<float>(engine->screen().height()) - 5.0f});
  RunFor(0.5);
  // Comparing the optional with 0.0 also fails on nullopt, so the counter has to be readable as
  // well as zero.
  EXPECT_EQ(Number("PusherTable.dropped"), 0.0);
}

// A spin of the centre slot rolls the reels and brings up the scratch card, which a drag over it
// scratches; the scripts hear of the ticket and of the scratched card, and the card goes away.
TEST_F(DemoTableTest, ASlotSpinBringsUpAScratchCardThatADragScratches) {
  // The script host is a registered manager, as in the shell: the card reaches the scripts
  // through the registry.
  engine->Service<engine::ManagerRegistry>().AddManager("LuaManager", *lua);
  RunFor(2.0);
  ASSERT_EQ(Number("PusherTable.ready and 1 or 0"), 1.0) << (errors.empty() ? "" : errors[0]);
  engine::SceneObject* slotsObject = engine->FindWithTag("Slots");
  ASSERT_NE(slotsObject, nullptr);
  auto* slots = slotsObject->GetComponent<Slots>();
  ASSERT_NE(slots, nullptr);
  ASSERT_EQ(slots->Materials.size(), 3u);  // the reels' own materials
  EXPECT_GT(slots->ActionIndex, 0);        // idling

  ASSERT_TRUE(lua->lua()->DoString("RollSlots()"));
  RunFor(5.0);  // the spin starts a second later and ends 3.5 s after that
  ASSERT_GE(Number("PusherTable.spins").value_or(0), 1.0);
  ASSERT_EQ(Number("PusherTable.cards"), 1.0) << ::testing::PrintToString(lines);
  engine::SceneObject* cover = engine->Find("ScratchCanvas/ScratchCardPanel/Cover");
  ASSERT_NE(cover, nullptr);
  auto* card = cover->GetComponent<engine::ScratchCard>();
  auto* rect = cover->GetComponent<engine::RectTransform>();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->progress(), 0.0);

  // Back and forth over the card, row by row, one pointer position a frame.
  auto screen = [&](float x, float y) {
    engine::Vector2 point;
    EXPECT_TRUE(rect->LocalPointToScreenPoint({x, y}, point));
    return point;
  };
  auto& input = engine->Service<engine::Input>();
  input.PressAt(screen(-150.0f, -85.0f));
  engine->Step(1.0 / 60.0);
  bool right = true;
  for (float y = -85.0f; y <= 86.0f; y += 28.0f) {
    input.InjectPointerMove(screen(right ? 150.0f : -150.0f, y));
    engine->Step(1.0 / 60.0);
    input.InjectPointerMove(screen(right ? 150.0f : -150.0f, y + 28.0f));
    engine->Step(1.0 / 60.0);
    right = !right;
  }
  input.ReleaseAt(screen(right ? -150.0f : 150.0f, 111.0f));
  engine->Step(1.0 / 60.0);
  EXPECT_GE(card->progress(), 0.8);
  RunFor(0.1);
  EXPECT_EQ(Number("PusherTable.tickets"), 1.0);
  EXPECT_EQ(Number("PusherTable.scratched"), 1.0);
  EXPECT_THAT(lines, Contains("PusherTable: scratch card table scratched"));
  EXPECT_FALSE(card->InputEnabled);  // a scratched card takes no more strokes

  RunFor(2.0);  // it lingers, then goes, and the reels idle again
  EXPECT_FALSE(engine->Find("ScratchCanvas")
                   ->transform()
                   .Find("ScratchCardPanel")
                   ->sceneObject()
                   .activeSelf());
  EXPECT_GT(slots->ActionIndex, 0);
}

// With nobody at the screen, the headless demo scratches a card that comes up over its top half
// and leaves it so: the ticket is charged, the card is not complete and stays up.
TEST_F(DemoTableTest, HeadlessDemoScratchesHalfOfACardThatComesUp) {
  engine->Service<engine::ManagerRegistry>().AddManager("LuaManager", *lua);
  shell::TableDemo demo(*engine, {4.0, 7});
  RunFor(2.0);
  ASSERT_EQ(Number("PusherTable.ready and 1 or 0"), 1.0);
  ASSERT_TRUE(lua->lua()->DoString("RollSlots()"));
  RunFor(7.0);
  ASSERT_GE(Number("PusherTable.cards").value_or(0), 1.0);
  EXPECT_EQ(demo.scratches(), 1);
  engine::SceneObject* cover = engine->Find("ScratchCanvas/ScratchCardPanel/Cover");
  ASSERT_NE(cover, nullptr);
  const double progress = cover->GetComponent<engine::ScratchCard>()->progress();
  EXPECT_GT(progress, 0.35);
  EXPECT_LT(progress, 0.8);
  EXPECT_EQ(Number("PusherTable.tickets"), 1.0);
  EXPECT_EQ(Number("PusherTable.scratched"), 0.0);
  // Taps went on around the drag, and each one still dropped a coin.
  EXPECT_EQ(Number("PusherTable.dropped"), demo.taps());
}

}  // namespace
