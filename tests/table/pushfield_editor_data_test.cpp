/*
 * Checks the component that holds the coin table's settings: its defaults, its lookup of coin and
 * item kinds by Id, the physics materials it takes from scene colliders, its ten-cell grid, and
 * how its lists come through copying and scene data. Most tests that need a started component fill
 * the record first and then call Step, because the start builds the lookup and the material table
 * from what it finds at that moment. Results are compared by value, by the identity of material
 * pointers and by captured log lines. The last test covers HotCashCreator, which stacks copies of
 * a template and shares only the fixture with the rest.
 */
#include "table/pushfield_editor_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_manager.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics_body.h"
#include "support/test_engine.h"
#include "table/coin_item.h"
#include "table/hot_cash_creator.h"
#include "table/table_classes.h"

namespace {

using Com::Zq::Pushfield::CoinItem;
using engine::PhysicMaterial;
using engine::Value;
using engine::Vector2;
using engine::Vector3;

struct LogLine {
  engine::LogLevel level;
  std::string message;
};

class EditorDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration comes before any object is made; the field lookup by name and the scene text in
    // the tests below rely on the registered class.
    RegisterTableClasses(engine().classes());
    receiver_ = engine().log().AddReceiver(
        [this](const std::string& message, const std::string&, engine::LogLevel level) {
          lines.push_back({level, message});
        });
  }
  // The receiver writes into lines, which as a later member is destroyed before test_. A message
  // logged while the engine shuts down would otherwise reach a dead vector.
  void TearDown() override { engine().log().RemoveReceiver(receiver_); }

  engine::Engine& engine() { return *test_; }
  void Step() { test_->Step(0.02); }

  // The tools object with its record (started by the next Step).
  PushfieldEditorData& MakeTools() {
    // The object name counts: GetMaterial takes its values from the record on the object called
    // PushfieldTools, whichever record it is called on.
    return engine().CreateObject("PushfieldTools").AddComponent<PushfieldEditorData>();
  }
  // The kind belongs to its scene object, so the returned pointer must not be used once that
  // object is destroyed. Two kinds may have the same Id, which the duplicate tests use.
  CoinItem* MakeKind(const std::string& id, float mass, float size, float height) {
    auto& kind = engine().CreateObject("Kind" + id).AddComponent<CoinItem>();
    kind.Id = id;
    kind.Mass = mass;
    kind.Size = size;
    kind.Height = height;
    return &kind;
  }
  // "Platforms" with a box collider child "Platform<n>" for each number, all sharing one
  // material asset.
  engine::SceneObject& MakePlatforms(const std::vector<int>& numbers) {
    engine::SceneObject& platforms = engine().CreateObject("Platforms");
    for (int n : numbers) {
      auto& child = engine().CreateObject("Platform" + std::to_string(n), &platforms.transform());
      child.transform().SetLocalPosition({0.0f, 0.0f, 3.0f * static_cast<float>(n)});
      child.AddComponent<engine::BoxCollider>().sharedMaterial = sharedAsset;
    }
    return platforms;
  }
  // A coin body with a mesh collider using `material`.
  engine::MeshCollider& MakeCoin(const std::string& name,
                                 std::shared_ptr<PhysicMaterial> material) {
    engine::SceneObject& coin = engine().CreateObject(name);
    auto& mesh = coin.AddComponent<engine::MeshCollider>();
    mesh.SetPoints(
        {{-0.3f, -0.05f, -0.3f}, {0.3f, -0.05f, -0.3f}, {0.0f, -0.05f, 0.3f}, {0.0f, 0.05f, 0.0f}});
    mesh.sharedMaterial = std::move(material);
    coin.AddComponent<engine::PhysicsBody>();
    return mesh;
  }
  // Keeps the order of logging, so comparing the result with a list checks text, count and order
  // together.
  std::vector<std::string> Messages(engine::LogLevel level) const {
    std::vector<std::string> out;
    for (const LogLine& line : lines) {
      if (line.level == level) out.push_back(line.message);
    }
    return out;
  }

  engine::testing::TestEngine test_;
  std::shared_ptr<PhysicMaterial> sharedAsset = std::make_shared<PhysicMaterial>();
  std::vector<LogLine> lines;

 private:
  int receiver_ = 0;
};

// Values are read through the registered field names, so each entry checks the name and the
// default together. Dotted names address a list as a column: HammerDatas.Level yields the Level of
// its three entries, here 1, 2, 3. No Step runs, so the start has not touched the record. Only the
// names listed are checked; a new field needs its own entry.
TEST_F(EditorDataTest, FreshRecordHasTheInitialValues) {
  auto& data = MakeTools();
  const engine::ClassInfo* info = engine().classes().Find<PushfieldEditorData>();
  ASSERT_NE(info, nullptr);
  const std::map<std::string, Value> expected = {
      {"MultiCoinCount", Value(0)},
      {"CoinMass", Value(0)},
      {"ItemMass", Value(0)},
      {"PlayerCoin", Value(0)},
      {"Gravity", Value(0.0f)},
      {"PusherStaticFriction", Value(0.0f)},
      {"PusherDynamicFriction", Value(0.0f)},
      {"PusherBounciness", Value(0.0f)},
      {"PusherFrictionType", Value(0)},  // average
      {"CoinStaticFriction", Value(0.0f)},
      {"CoinDynamicFriction", Value(0.0f)},
      {"CoinBounciness", Value(0.0f)},
      {"CoinFrictionType", Value(0)},
      {"FreeCoinTime", Value(40.0f)},
      {"CanThrowCoinTime", Value(0.7f)},
      {"PusherMoveSpeed", Value(2.0f)},
      {"CanThrowCoinCDTime", Value(2.0f)},
      {"ThrowCoinIntervalTime", Value(0.2f)},
      {"TouchClickArea1BirthPositionY", Value(1.3f)},
      {"TouchClickArea2BirthPositionY", Value(2.1f)},
      {"TouchClickArea3BirthPositionY", Value(2.1f)},
      {"TouchClickArea4BirthPositionY", Value(2.1f)},
      {"PushBarBirthPositionY", Value(1.5f)},
      {"WallAppearTime", Value(1.5f)},
      {"WallDisappearTime", Value(1.5f)},
      {"WallDuration", Value(5.0f)},
      {"WallMoveUpY", Value(1.4f)},
      {"WallMoveDownY", Value(-0.2f)},
      {"SelectedCurrentHammerLevel", Value(0)},
      {"SelectedCurrentBombLevel", Value(0)},
      {"SelectedCurrentShakeLevel", Value(0)},
      {"SelectedCurrentWealthGodLevel", Value(0)},
      {"HammerDatas.Level", Value(engine::ValueList{1, 2, 3})},
      {"BombDatas.Level", Value(engine::ValueList{1, 2, 3})},
      {"ShakeDatas.Level", Value(engine::ValueList{1, 2, 3})},
      {"WealthGodDatas.Level", Value(engine::ValueList{1, 2, 3})},
      {"HammerDatas.Id", Value(engine::ValueList{0, 0, 0})},
      {"Grid.SelectedCell", Value(-1)},
  };
  for (const auto& [name, value] : expected) {
    const engine::FieldInfo* field = info->FindField(name);
    ASSERT_NE(field, nullptr) << name;
    EXPECT_EQ(field->get(data), value) << name;
  }
  EXPECT_TRUE(data.Coins.empty());
  EXPECT_TRUE(data.Items.empty());
  EXPECT_EQ(data.GetFreeCoinTime(), 40.0f);
  EXPECT_EQ(data.GetCanThrowCoinTime(), 0.7f);
}

TEST_F(EditorDataTest, EffectRecordsHaveTheirDefaults) {
  const HammerData hammer;
  const ShakeData shake;
  const BombData bomb;
  const WealthGodData god;
  // Float members widen to double exactly, and so do expected values written with the f suffix, so
  // exact comparison works. Writing 0.2 instead of 0.2f would fail, since the double nearest to
  // 0.2 is not the widened float.
  const std::vector<std::pair<double, double>> values = {
      {hammer.HammerYForce, 4000},
      {hammer.HammerRandomYForce, 2500},
      {hammer.HammerZForce, 500},
      {hammer.HammerRandomZForce, 500},
      {hammer.HammerDelayEffectTime, 0.2f},
      {hammer.HammerDestroyTime, 0.3f},
      {shake.ShakePunchZ, 0.3f},
      {shake.ShakePunchY, 0.3f},
      {shake.ShakePunchTime, 0.1f},
      {shake.ShakeZForce, -100},
      {shake.ShakeRandomZForce, 200},
      {bomb.BombCount, 1},
      {bomb.BombInterval, 0.3f},
      {bomb.BombBirthPositionY, 3.62f},
      {bomb.BombPrepareTimeMin, 3},
      {bomb.BombPrepareTimeMax, 5},
      {bomb.BombTime, 2},
      {bomb.BombPowerMin, 4000},
      {bomb.BombPowerMax, 8000},
      {bomb.BombRadiusMin, 1},
      {bomb.BombRadiusMax, 3},
      {bomb.BombOffsetY, -1},
      {god.WealthGodStartSize, 0.2f},
      {god.WealthGodEndSize, 1},
      {god.WealthGodChangeSizeTime, 2},
      {god.WealthGodRandomForceXMin, -2000},
      {god.WealthGodRandomForceXMax, -700},
      {god.WealthGodRandomForceYMin, 3000},
      {god.WealthGodRandomForceYMax, 5500},
      {god.WealthGodRandomForceZMin, -500},
      {god.WealthGodRandomForceZMax, 500},
      {god.WealthCount, 5},
      {god.WealthGiftId, 11},
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i].first, values[i].second) << "entry " << i;
  }
  // A lone record has Id and Level 0. Levels 1 to 3 appear only in the lists of
  // PushfieldEditorData, which the block below checks on a record made without a scene object.
  for (int id :
       {hammer.Id, hammer.Level, shake.Id, shake.Level, bomb.Id, bomb.Level, god.Id, god.Level}) {
    EXPECT_EQ(id, 0);
  }
  const PushfieldEditorData data;
  ASSERT_EQ(data.BombDatas.size(), 3u);
  EXPECT_EQ(data.BombDatas[2].Level, 3);
  EXPECT_EQ(data.BombDatas[2].BombPowerMax, 8000.0f);
  ASSERT_EQ(data.WealthGodDatas.size(), 3u);
  EXPECT_EQ(data.WealthGodDatas[0].WealthGiftId, 11);
}

TEST_F(EditorDataTest, KindQueriesFindCoinsFirstThenItemsAndFallBackForUnknownIds) {
  auto& data = MakeTools();
  // Set before Step, which indexes them. The Id "both" is in each list to show that a coin wins
  // over an item.
  data.Coins = {MakeKind("1", 2.0f, 0.8f, 0.1f), MakeKind("both", 3.0f, 0.9f, 0.2f)};
  data.Items = {MakeKind("item", 5.0f, 1.5f, 0.6f), MakeKind("both", 7.0f, 2.5f, 1.0f)};
  Step();

  struct Case {
    const char* id;
    float mass;
    Vector2 size;
  };
  const std::vector<Case> cases = {
      {"1", 2.0f, {0.8f, 0.1f}},
      {"item", 5.0f, {1.5f, 0.6f}},
      {"both", 3.0f, {0.9f, 0.2f}},  // the coin's values
      {"none", 1.0f, {0.7f, 0.7f}},  // the fallbacks
  };
  for (const Case& c : cases) {
    EXPECT_EQ(data.GetMassById(c.id), c.mass) << c.id;
    EXPECT_EQ(data.GetSizeById(c.id), c.size) << c.id;
  }
  // The mass query and the size query for "none" each log an error, so one unknown Id yields two
  // messages.
  const std::vector<std::string> errors = Messages(engine::LogLevel::Error);
  EXPECT_EQ(errors, (std::vector<std::string>{"没有找到指定Id：none的Item数据",
                                              "没有找到指定Id：none的Item数据"}));
  // Four kinds with three different Ids: the item called "both" is not added.
  EXPECT_EQ(data.CoinItems.size(), 3u);
}

// The coin keeps Id 7, so the item with the same Id is dropped and its mass of 9 does not show.
// The drop is logged as information whose whole text is the Id.
TEST_F(EditorDataTest, DuplicateItemIdIsLoggedAndSkipped) {
  auto& data = MakeTools();
  CoinItem* coin = MakeKind("7", 2.0f, 0.8f, 0.1f);
  data.Coins = {coin};
  data.Items = {MakeKind("7", 9.0f, 3.0f, 3.0f), MakeKind("8", 4.0f, 1.0f, 1.0f)};
  Step();
  EXPECT_EQ(data.FindKind("7"), coin);
  EXPECT_EQ(data.GetMassById("7"), 2.0f);
  EXPECT_EQ(data.GetMassById("8"), 4.0f);
  const std::vector<std::string> info = Messages(engine::LogLevel::Info);
  EXPECT_EQ(std::count(info.begin(), info.end(), "7"), 1);
  EXPECT_EQ(std::count(info.begin(), info.end(), "8"), 0);
}

// The start indexed the kind while it existed. After its destruction the lookup gives null and the
// mass falls back to 1, as for an unknown Id.
TEST_F(EditorDataTest, KindDestroyedSinceStartIsMissing) {
  auto& data = MakeTools();
  CoinItem* coin = MakeKind("1", 2.0f, 0.8f, 0.1f);
  data.Coins = {coin};
  Step();
  engine().Destroy(coin->sceneObject());
  Step();
  EXPECT_EQ(data.FindKind("1"), nullptr);
  EXPECT_EQ(data.GetMassById("1"), 1.0f);
}

TEST_F(EditorDataTest, StartKeepsTheToolsObjectAcrossSceneLoads) {
  auto& data = MakeTools();
  // The move to the kept scene is made by the start, so the check needs a frame first.
  Step();
  EXPECT_EQ(data.sceneObject().scene(), &engine().keptScene());
}

TEST_F(EditorDataTest, OnlyPresentPlatformsEnterTheMaterialTable) {
  auto& data = MakeTools();
  // A marker in all cells: where no platform exists the cell must keep it. With null as the
  // starting value, a cell left alone would look the same as one that was reset.
  auto untouched = std::make_shared<PhysicMaterial>();
  for (Cell& cell : data.Grid.Cells) cell.PhysicMaterial = untouched;
  engine::SceneObject& platforms = MakePlatforms({1, 2, 5});
  Step();

  std::vector<int> keys;
  for (const auto& [key, material] : data.PlatformsPhysicsMaterials) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<int>{1, 2, 5}));
  for (int n : {1, 2, 5}) {
    auto* box = platforms.transform()
                    .Find("Platform" + std::to_string(n))
                    ->sceneObject()
                    .GetComponent<engine::BoxCollider>();
    // The collider's own material: live, and no longer the asset the platforms shared.
    EXPECT_EQ(data.PlatformsPhysicsMaterials[n], box->sharedMaterial) << n;
    EXPECT_NE(box->sharedMaterial, sharedAsset) << n;
    // Table, collider and grid cell share one instance, so a change made through one of them is
    // seen by the other two.
    EXPECT_EQ(data.Grid.FindCell(n)->PhysicMaterial, box->sharedMaterial) << n;
  }
  for (int n : {3, 4, 6, 7, 8, 9, 10}) EXPECT_EQ(data.Grid.FindCell(n)->PhysicMaterial, untouched);

  // A script changing one platform's material changes that platform only.
  data.PlatformsPhysicsMaterials[1]->staticFriction = 0.05f;
  EXPECT_NE(data.PlatformsPhysicsMaterials[2]->staticFriction, 0.05f);
  EXPECT_NE(sharedAsset->staticFriction, 0.05f);

  // Rebuilding keeps each platform's own instance.
  const auto first = data.PlatformsPhysicsMaterials[1];
  // Each collider already has its own instance, so a second pass must reuse it. With a fresh copy,
  // pointers taken earlier would no longer affect the platform.
  data.InitPhysics();
  EXPECT_EQ(data.PlatformsPhysicsMaterials[1], first);
  EXPECT_EQ(data.PlatformsPhysicsMaterials.size(), 3u);
}

// Table and grid do not depend on each other: without cell 5 the platform's material still enters
// the table, and FindCell answers null for the absent Id.
TEST_F(EditorDataTest, PlatformWithoutACellStillEntersTheTable) {
  auto& data = MakeTools();
  std::erase_if(data.Grid.Cells, [](const Cell& cell) { return cell.Id == 5; });
  MakePlatforms({4, 5});
  Step();
  ASSERT_EQ(data.PlatformsPhysicsMaterials.count(5), 1u);
  EXPECT_NE(data.PlatformsPhysicsMaterials[5], nullptr);
  EXPECT_EQ(data.Grid.FindCell(5), nullptr);
  for (const Cell& cell : data.Grid.Cells) {
    if (cell.Id != 4) {
      EXPECT_EQ(cell.PhysicMaterial, nullptr) << cell.Id;
    }
  }
}

TEST_F(EditorDataTest, MissingPlatformsAndPushBarAreSkipped) {
  auto& data = MakeTools();
  data.PusherMaterial = sharedAsset;
  data.PlatformsPhysicsMaterials[3] = sharedAsset;  // stale entry from before
  Step();
  // The table is emptied even when there is nothing to fill it with, so the old entry 3 goes.
  // PusherMaterial is replaced only when a push bar is found, so it stays. The absence of both is
  // a normal case and logs no error.
  EXPECT_TRUE(data.PlatformsPhysicsMaterials.empty());
  EXPECT_EQ(data.PusherMaterial, sharedAsset);
  EXPECT_TRUE(Messages(engine::LogLevel::Error).empty());
}

TEST_F(EditorDataTest, PushBarMaterialBecomesThePusherMaterial) {
  auto& data = MakeTools();
  data.PusherMaterial = sharedAsset;
  engine::SceneObject& bar = engine().CreateObject("PushBar");
  auto& box = bar.AddComponent<engine::BoxCollider>();
  Step();
  ASSERT_NE(data.PusherMaterial, nullptr);
  EXPECT_EQ(data.PusherMaterial, box.sharedMaterial);
  EXPECT_NE(data.PusherMaterial, sharedAsset);
  // A collider without a material gets its own copy of the default one.
  EXPECT_EQ(data.PusherMaterial->staticFriction, PhysicMaterial::Default().staticFriction);
}

TEST_F(EditorDataTest, UpdateFChangesOnlyTheRecordUntilGetMaterial) {
  auto& data = MakeTools();
  sharedAsset->staticFriction = 0.9f;
  sharedAsset->dynamicFriction = 0.8f;
  sharedAsset->bounciness = 0.7f;
  engine::MeshCollider& coin = MakeCoin("Coin", sharedAsset);
  engine::MeshCollider& other = MakeCoin("Other", sharedAsset);
  Step();

  data.UpdateF(0.5f, 0.25f, 0.0f);
  EXPECT_EQ(data.CoinStaticFriction, 0.5f);
  EXPECT_EQ(data.CoinDynamicFriction, 0.25f);
  EXPECT_EQ(data.CoinBounciness, 0.0f);
  // The values are logged at error level with two spaces between them, and 0.0f prints as 0. All
  // three inputs are exact in binary, so text and numbers can be compared exactly.
  EXPECT_EQ(Messages(engine::LogLevel::Error), std::vector<std::string>{"0.5  0.25  0"});
  EXPECT_EQ(coin.material().staticFriction, 0.9f);

  // Copies the record's 0.5, 0.25 and 0 into the material of this one collider. Before this call
  // the coin still had the 0.9 it was created with.
  data.GetMaterial(&coin.sceneObject());
  EXPECT_EQ(coin.material().staticFriction, 0.5f);
  EXPECT_EQ(coin.material().dynamicFriction, 0.25f);
  EXPECT_EQ(coin.material().bounciness, 0.0f);
  // The other coin, and the asset both used, keep their values.
  EXPECT_EQ(other.material().staticFriction, 0.9f);
  EXPECT_EQ(sharedAsset->bounciness, 0.7f);
}

TEST_F(EditorDataTest, GetMaterialReadsTheRecordOnPushfieldTools) {
  auto& tools = MakeTools();
  tools.CoinStaticFriction = 0.3f;
  // A second record with another value shows which one is read: the coin gets 0.3 from
  // PushfieldTools although the call is made on this record, which holds 0.1.
  auto& elsewhere = engine().CreateObject("Elsewhere").AddComponent<PushfieldEditorData>();
  elsewhere.CoinStaticFriction = 0.1f;
  engine::MeshCollider& coin = MakeCoin("Coin", nullptr);
  engine::SceneObject& plain = engine().CreateObject("NoMesh");
  Step();
  elsewhere.GetMaterial(&coin.sceneObject());
  EXPECT_EQ(coin.material().staticFriction, 0.3f);

  // Cleared so that the count covers the two calls below: an object without a mesh collider and a
  // null object log one error each.
  lines.clear();
  elsewhere.GetMaterial(&plain);
  elsewhere.GetMaterial(nullptr);
  EXPECT_EQ(Messages(engine::LogLevel::Error).size(), 2u);
}

TEST_F(EditorDataTest, NewGridHasTheTableLayout) {
  const Grid grid;
  struct Line {
    float ax, ay, bx, by;
  };
  // Five horizontal lines, then four verticals for the square cells from y 400 to 700, then the
  // two sides of the wide top cell. The order matters because the loop compares by index.
  const std::vector<Line> segments = {
      {30, 300, 330, 300},  {30, 400, 330, 400}, {30, 500, 330, 500},  {30, 600, 330, 600},
      {30, 700, 330, 700},  {30, 400, 30, 700},  {130, 400, 130, 700}, {230, 400, 230, 700},
      {330, 400, 330, 700}, {30, 300, 30, 400},  {330, 300, 330, 400},
  };
  ASSERT_EQ(grid.Segments.size(), segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    EXPECT_EQ(grid.Segments[i].PointA, (Vector2{segments[i].ax, segments[i].ay})) << i;
    EXPECT_EQ(grid.Segments[i].PointB, (Vector2{segments[i].bx, segments[i].by})) << i;
  }
  // One cell of 300 by 100 on top, then three rows of three squares from left to right. The Id is
  // the index plus one: index 5 is the square at (130, 500), with Id 6 and the name Platform6.
  const std::vector<engine::Rect> rects = {
      {30, 300, 300, 100},  {30, 400, 100, 100},  {130, 400, 100, 100}, {230, 400, 100, 100},
      {30, 500, 100, 100},  {130, 500, 100, 100}, {230, 500, 100, 100}, {30, 600, 100, 100},
      {130, 600, 100, 100}, {230, 600, 100, 100},
  };
  ASSERT_EQ(grid.Cells.size(), rects.size());
  for (std::size_t i = 0; i < rects.size(); ++i) {
    EXPECT_EQ(grid.Cells[i].Id, static_cast<int>(i) + 1);
    EXPECT_EQ(grid.Cells[i].Name, "Platform" + std::to_string(i + 1));
    EXPECT_EQ(grid.Cells[i].Rect, rects[i]) << i;
    EXPECT_EQ(grid.Cells[i].PhysicMaterial, nullptr);
  }
  EXPECT_EQ(grid.SelectedCell(), nullptr);
}

TEST_F(EditorDataTest, SelectCellPicksTheCellUnderThePointOrKeepsTheSelection) {
  Grid grid;
  struct Case {
    float x, y;
    int selected;  // expected selected id afterwards
  };
  // The order of the cases matters because a miss keeps the earlier selection: (0, 0) still
  // reports 10 and (330, 450) still reports 3. A cell excludes its far edges, so (130, 400) falls
  // in cell 3 and not in cell 2, which ends at x 130. The point (229.5, 599.5) is just inside cell
  // 6, which spans 130 to 230 and 500 to 600.
  const std::vector<Case> cases = {
      {50, 350, 1},        {250, 650, 10}, {0, 0, 10},  // outside: kept
      {130, 400, 3},                                    // the left and top edges belong to the cell
      {330, 450, 3},                                    // the grid's right edge is outside
      {229.5f, 599.5f, 6},
  };
  for (const Case& c : cases) {
    grid.SelectCell(c.x, c.y);
    ASSERT_NE(grid.SelectedCell(), nullptr);
    EXPECT_EQ(grid.SelectedCell()->Id, c.selected) << c.x << ", " << c.y;
  }
  // With no earlier selection to keep, a miss leaves none.
  Grid fresh;
  fresh.SelectCell(0, 0);
  EXPECT_EQ(fresh.SelectedCell(), nullptr);
}

TEST_F(EditorDataTest, RecordListsAndGridComeFromSceneDataAndTemplateCopies) {
  auto asset = std::make_shared<PhysicMaterial>();
  auto& data = MakeTools();
  data.HammerDatas[1].HammerYForce = 123.0f;
  data.BombDatas.resize(4);
  data.BombDatas[3].Level = 4;
  data.Grid.Cells[2].PhysicMaterial = asset;
  data.Grid.Cells[2].FrictionType = engine::PhysicMaterialCombine::Maximum;
  data.Grid.SelectCell(250, 650);

  engine::SceneObject& copy = engine().Instantiate(data.sceneObject());
  const auto* copied = copy.GetComponent<PushfieldEditorData>();
  ASSERT_NE(copied, nullptr);
  ASSERT_EQ(copied->HammerDatas.size(), 3u);
  EXPECT_EQ(copied->HammerDatas[1].HammerYForce, 123.0f);
  EXPECT_EQ(copied->HammerDatas[2].Level, 3);
  ASSERT_EQ(copied->BombDatas.size(), 4u);
  EXPECT_EQ(copied->BombDatas[3].Level, 4);
  // The fourth entry came from resize and only its Level was set, so the copy must show the
  // BombData default here.
  EXPECT_EQ(copied->BombDatas[3].BombTime, 2.0f);
  ASSERT_EQ(copied->Grid.Cells.size(), 10u);
  // The copy points to the same material object; the material itself is not duplicated.
  EXPECT_EQ(copied->Grid.Cells[2].PhysicMaterial, asset);
  EXPECT_EQ(copied->Grid.Cells[2].FrictionType, engine::PhysicMaterialCombine::Maximum);
  EXPECT_EQ(copied->Grid.Cells[9].Rect, (engine::Rect{230, 600, 100, 100}));
  ASSERT_NE(copied->Grid.SelectedCell(), nullptr);
  EXPECT_EQ(copied->Grid.SelectedCell()->Id, 10);
  EXPECT_EQ(copied->Grid.Segments.size(), 11u);

  // A scene file sets whole columns: here two levels of the shake effect.
  const auto tree = engine().scenes().ReadTemplate(R"({
    "name": "PushfieldTools",
    "components": [{
      "type": "PushfieldEditorData",
      "FreeCoinTime": 30,
      "ShakeDatas.Level": [5, 6],
      "ShakeDatas.ShakeZForce": [-1, -2],
      "Grid.Cells.Name": ["A"]
    }]
  })",
                                                   "tools.json");
  ASSERT_NE(tree, nullptr);
  const auto* read = tree->GetComponent<PushfieldEditorData>();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->FreeCoinTime, 30.0f);
  // The length of the column sets the size of the list, so two levels turn three entries into two.
  // Fields without a column keep their defaults, as ShakePunchZ does with 0.3.
  ASSERT_EQ(read->ShakeDatas.size(), 2u);
  EXPECT_EQ(read->ShakeDatas[1].Level, 6);
  EXPECT_EQ(read->ShakeDatas[1].ShakeZForce, -2.0f);
  EXPECT_EQ(read->ShakeDatas[1].ShakePunchZ, 0.3f);
  // A single name shrinks the ten cells to one. Its Id was not given and stays 1, and HammerDatas,
  // which the text does not mention, keeps its three entries.
  ASSERT_EQ(read->Grid.Cells.size(), 1u);
  EXPECT_EQ(read->Grid.Cells[0].Name, "A");
  EXPECT_EQ(read->Grid.Cells[0].Id, 1);
  EXPECT_EQ(read->HammerDatas.size(), 3u);
}

TEST_F(EditorDataTest, HotCashCreatorStacksCopiesFromOneStepBelowTheOffset) {
  engine::SceneObject& reel = engine().CreateObject("Reel");
  engine::SceneObject& templ = engine().CreateObject("Cash");
  // Scale 2 and the inactive state differ from what the copies must have, so Create has to set
  // both itself.
  templ.transform().SetLocalScale({2, 2, 2});
  templ.SetActive(false);
  engine::SceneObject& old = engine().CreateObject("Old", &reel.transform());
  auto& creator = engine().CreateObject("Creator").AddComponent<HotCashCreator>();
  creator.reel = &reel;
  creator.templateObject = &templ;
  creator.count = 3;
  creator.height = 100;
  creator.padding = 10;
  creator.offset = 0;
  creator.AddItem(old);

  creator.Create();
  EXPECT_TRUE(old.destroyed());
  EXPECT_TRUE(creator.items().empty());
  std::vector<float> ys;
  for (int i = 0; i < reel.transform().childCount(); ++i) {
    engine::SceneObject& child = reel.transform().GetChild(i)->sceneObject();
    // No frame has run since Create, so a destroyed child may still be listed under the reel;
    // skipping it leaves only the new copies in ys.
    if (child.destroyed()) continue;
    EXPECT_TRUE(child.activeSelf());
    EXPECT_EQ(child.transform().localScale(), Vector3::one());
    EXPECT_EQ(child.transform().localPosition().x, 0.0f);
    EXPECT_EQ(child.transform().localPosition().z, 0.0f);
    ys.push_back(child.transform().localPosition().y);
  }
  // The step is height + padding = 110 and copy i sits at offset + (i - 1) * 110, which puts the
  // first copy at -110.
  EXPECT_EQ(ys, (std::vector<float>{-110.0f, 0.0f, 110.0f}));

  creator.offset = 50;
  creator.count = 1;
  creator.Create();
  // The single copy lies at 50 - 110 = -60. It is read as the last child because it was added most
  // recently.
  EXPECT_EQ(reel.transform().GetChild(reel.transform().childCount() - 1)->localPosition().y,
            -60.0f);

  creator.reel = nullptr;
  lines.clear();
  creator.Create();
  EXPECT_EQ(Messages(engine::LogLevel::Error).size(), 1u);
}

}  // namespace
