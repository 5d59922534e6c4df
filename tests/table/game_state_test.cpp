// The table's game state: the seeded generator, the digit reels, the progress records with their
// files, and the level, quest and collection rules that use them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/material.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "support/test_engine.h"
#include "table/game_random.h"
#include "table/num_manager.h"
#include "table/panels.h"
#include "table/progress_file.h"
#include "table/progress_records.h"
#include "table/progress_singletons.h"

namespace {

namespace fs = std::filesystem;
using namespace Com::Zq::Pushfield;
using ::testing::Contains;
using ::testing::HasSubstr;

// ---- GameRandom ----

struct SequenceCase {
  int seed;
  int n;
  std::vector<int> expected;
};

// Each step multiplies the state by 1103515245, adds 12345 modulo 2^32, and takes the remainder of
// that state read with its 16-bit halves swapped. From seed 0 the state is 12345 (0x3039), read as
// 0x30390000 = 809041920, and modulo 100 that is the first expected 20.
TEST(GameRandomTest, SeededSequencesRepeatExactly) {
  const std::vector<SequenceCase> cases = {
      {0, 100, {20, 24, 8}},
      {1, 1000, {30, 938, 607}},
  };
  for (const SequenceCase& c : cases) {
    MyGame::GameRandom::SetSeed(c.seed);
    std::vector<int> drawn;
    for (std::size_t i = 0; i < c.expected.size(); ++i)
      drawn.push_back(MyGame::GameRandom::NextInt(c.n));
    EXPECT_EQ(drawn, c.expected) << "seed " << c.seed;
  }
  // The first step from seed 0 leaves 12345.
  MyGame::GameRandom::SetSeed(0);
  // The bound shapes just the returned value, not the state: 0 * 1103515245 + 12345 stays in
  // randseed whatever is asked for.
  MyGame::GameRandom::NextInt(7);
  EXPECT_EQ(MyGame::GameRandom::randseed, 12345);
}

TEST(GameRandomTest, WrapsOnThirtyTwoBitsAndKeepsTheSignOfTheOneUnnegatableValue) {
  // The seed whose next value is 0x00008000, which read with its halves swapped is
  // -2147483648: (0x8000 - 12345) times the multiplier's inverse modulo 2^32 (Newton's steps).
  std::uint32_t inverse = 1103515245u;
  // An odd number is its own inverse modulo 8, so the start value has 3 correct low bits and each
  // step doubles them: 6, 12, 24, 48. Five steps are therefore enough for 32 bits, and the
  // assertion confirms it.
  for (int i = 0; i < 5; ++i) inverse *= 2u - 1103515245u * inverse;
  ASSERT_EQ(inverse * 1103515245u, 1u);
  const auto seed = static_cast<std::int32_t>((0x8000u - 12345u) * inverse);
  MyGame::GameRandom::SetSeed(seed);
  // C++ gives the remainder the sign of the dividend, so the result is negative; taking the
  // absolute value first would overflow, since +2147483648 does not fit in 32 signed bits.
  EXPECT_EQ(MyGame::GameRandom::NextInt(10), -8);  // -2147483648 % 10
  EXPECT_EQ(MyGame::GameRandom::randseed, 0x8000);
  EXPECT_EQ(MyGame::GameRandom::NextInt(0), 0);  // no remainder to take; the seed still moves
  EXPECT_NE(MyGame::GameRandom::randseed, 0x8000);
}

// ---- NumManager ----

class NumManagerTest : public ::testing::Test {
 protected:
  // Builds a manager with the given number of child reels. Each reel gets a material of its own,
  // so turning one leaves the others' offsets alone, and its place in `move` is the index the
  // tests pass.
  NumManager& MakeManager(int reels) {
    engine::SceneObject& object = engine->CreateObject("Numbers");
    auto& manager = object.AddComponent<NumManager>();
    for (int i = 0; i < reels; ++i) {
      engine::SceneObject& reel =
          engine->CreateObject("Reel" + std::to_string(i), &object.transform());
      auto& digit = reel.AddComponent<DigitReel>();
      digit.material = std::make_shared<engine::Material>();
      manager.move.emplace_back(&digit);
    }
    return manager;
  }
  float OffsetY(NumManager& m, int i) {
    return m.move[static_cast<std::size_t>(i)].get()->offset().y;
  }
  // Advances in frames of 0.02 s. Adding 0.5 rounds to the nearest frame count, so a product that
  // lands just under a whole number does not lose a frame: 1.1 s is 55 frames.
  void Run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 50.0 + 0.5); ++i) engine->Step(0.02);
  }
  engine::testing::TestEngine engine;
};

TEST_F(NumManagerTest, SetToResultShowsEachDigitAtOnceThenCalls) {
  for (int reels : {3, 2}) {
    NumManager& m = MakeManager(reels);
    int called = 0;
    m.SetToResult(305, [&] { ++called; });
    // No frame has run yet, so the callback must have come from within SetToResult.
    EXPECT_EQ(called, 1);
    // Digit d rests at (9 - d) / 10: 5 gives 0.4, 0 gives 0.9, 3 gives 0.6. Reel 0 takes the ones
    // digit, so with two reels the 3 of 305 is not shown.
    const float expected[] = {0.4f, 0.9f, 0.6f};  // digits 5, 0, 3
    for (int i = 0; i < reels; ++i)
      EXPECT_NEAR(OffsetY(m, i), expected[i], 1e-6f) << reels << " reels";
  }
}

TEST_F(NumManagerTest, SetResultTurnsExtraTimesAndFoldsTheOffsetUnlessACallbackTakesOver) {
  NumManager& m = MakeManager(2);
  m.move[0].get()->SetOffset({0.0f, 2.55f});
  // Three extra turns plus the 0.2 of digit 7 make 3.2 the target, reached after 2 s.
  m.SetResult(0, 7.0f, 2.0f, 3, nullptr);
  EXPECT_NEAR(OffsetY(m, 0), 0.55f, 1e-5f);  // brought into one cycle first
  Run(1.0);
  EXPECT_GT(OffsetY(m, 0), 0.55f);
  EXPECT_LT(OffsetY(m, 0), 3.2f);
  // 2.1 s have passed after this, beyond the end of the spin. With no callback the final 3.2 is
  // folded back to 0.2.
  Run(1.1);
  EXPECT_NEAR(OffsetY(m, 0), 0.2f, 1e-5f);  // digit 7, folded

  int called = 0;
  m.SetResult(1, 7.0f, 0.5f, 3, [&] { ++called; });
  Run(0.6);
  EXPECT_EQ(called, 1);
  EXPECT_NEAR(OffsetY(m, 1), 3.2f, 1e-5f);  // unfolded: the same digit on the repeating texture

  m.StopAt(1, 4.9f);  // the fraction is dropped
  EXPECT_NEAR(OffsetY(m, 1), 0.5f, 1e-6f);
}

TEST_F(NumManagerTest, ReelOutOfRangeIsLoggedAndChangesNothing) {
  std::vector<std::string> errors;
  engine->log().AddReceiver([&](const std::string& m, const std::string&, engine::LogLevel l) {
    if (l == engine::LogLevel::Error) errors.push_back(m);
  });
  NumManager& m = MakeManager(1);
  // One reel has index 0 alone, so 3 lies above the range and -1 below it; each call logs one
  // error and leaves the reel at 0.
  m.StopAt(3, 1.0f);
  m.SetResult(-1, 1.0f, 1.0f, 1, nullptr);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_NEAR(OffsetY(m, 0), 0.0f, 1e-6f);
}

// ---- records ----

TEST(ProgressRecordsTest, TablesWriteTheirFieldsInOrderAndReadBack) {
  // The whole string is compared, so a changed field order or a stray space in Encode fails here,
  // although the order does not matter to a JSON reader.
  const Grade levelOne{1, 10, 2, 1, 2, 1, 1};
  EXPECT_EQ(levelOne.Encode(),
            R"({"Level":1,"Xp":10,"Award":2,"Effect":1,"Unlock":2,"Feature":1,"Skill":1})");
  const std::string items = ToJson(DefaultItemData());
  EXPECT_LT(items.find("\"Id\""), items.find("\"Name\""));
  EXPECT_LT(items.find("\"Xp\""), items.find("\"Audio\""));
  EXPECT_THAT(items, HasSubstr("\"Type\": 0"));

  std::string error;
  auto quests = ParseQuestList(ToJson(DefaultQuestList()), &error);
  ASSERT_TRUE(quests) << error;
  ASSERT_EQ(quests->Quests.size(), 1u);
  EXPECT_EQ(quests->Quests[0].Name, "Collect Watches");
  EXPECT_EQ(quests->Quests[0].TriggerCondition.grade.Level, 2);
  ASSERT_EQ(quests->Quests[0].TriggerCondition.neededItems.size(), 1u);
  EXPECT_EQ(quests->Quests[0].TriggerCondition.neededItems[0].amount, 2);
  auto grades = ParseGradeList(ToJson(DefaultGradeList()), &error);
  ASSERT_TRUE(grades);
  ASSERT_EQ(grades->grades.size(), 3u);
  EXPECT_EQ(grades->grades[2].Xp, 30);

  // Missing keys keep their defaults; wrong types and bad syntax are refused, naming the cause.
  auto partial = ParseItemData(R"({"Items":[{"Id":4}]})", &error);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->Items[0].Id, 4);
  EXPECT_EQ(partial->Items[0].Name, "");
  EXPECT_FALSE(ParseItemData(R"({"Items":[{"Id":"four"}]})", &error));
  EXPECT_EQ(error, "'Items[0].Id' must be a whole number");
  EXPECT_FALSE(ParseGradeList(R"({"grades": [)", &error));
  EXPECT_THAT(error, HasSubstr("1:"));
}

// ---- progress files and rules ----

class ProgressTest : public ::testing::Test {
 protected:
  // The tag must be known before StartManagers sets it. Static, because it runs in the initializer
  // of `engine`, before the fixture's later members exist.
  static engine::EngineConfig Config() {
    engine::EngineConfig config;
    config.tags = {"PrizesAndPuzzlesManager"};
    return config;
  }
  void SetUp() override {
    // Registered before the managers start, because loading the files already logs. Each message
    // goes to `lines`, and warnings go to `warnings` as well.
    engine->log().AddReceiver([this](const std::string& m, const std::string&, engine::LogLevel l) {
      lines.push_back(m);
      if (l == engine::LogLevel::Warning) warnings.push_back(m);
    });
  }
  fs::path Folder() { return fs::path(engine->application().dataPath()) / "Resources"; }
  // Binary mode keeps the bytes as given, so texts can be compared exactly. The temporary stream
  // closes at the end of the statement, which hands the text to the file before a manager reads
  // it.
  void WriteFile(const std::string& name, const std::string& text) {
    fs::create_directories(Folder());
    std::ofstream(Folder() / name, std::ios::binary) << text;
  }
  std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The managers, in one object as a scene would hold them; they start on the next frame.
  void StartManagers() {
    engine::SceneObject& object = engine->CreateObject("Progress");
    player = &object.AddComponent<Player>();
    grades = &object.AddComponent<GradeManager>();
    items = &object.AddComponent<ItemManager>();
    collected = &object.AddComponent<CollectableManager>();
    engine::SceneObject& questObject = engine->CreateObject("Quests");
    ASSERT_TRUE(questObject.SetTag("PrizesAndPuzzlesManager"));
    quests = &questObject.AddComponent<PrizesAndPuzzlesManager>();
    engine::SceneObject& uiObject = engine->CreateObject("UI");
    ui = &uiObject.AddComponent<UIManager>();
    ui->xpSlider = &engine->CreateObject("Xp").AddComponent<engine::Slider>();
    // The xp in these tests reaches 30, which must lie within the slider's range for its value to
    // show it unclamped.
    ui->xpSlider.get()->SetMaxValue(1000.0f);
    ui->levelTxt = &engine->CreateObject("Level").AddComponent<engine::Text>();
    // This frame starts the components, which read or create their files; a test that needs a file
    // on disk writes it before calling StartManagers.
    engine->Step(0.02);
  }

  engine::testing::TestEngine engine{Config()};
  std::vector<std::string> lines;
  std::vector<std::string> warnings;
  // The engine owns the components; these pointers are null until StartManagers has run.
  Player* player = nullptr;
  GradeManager* grades = nullptr;
  ItemManager* items = nullptr;
  CollectableManager* collected = nullptr;
  PrizesAndPuzzlesManager* quests = nullptr;
  UIManager* ui = nullptr;
};

TEST_F(ProgressTest, MissingFilesAreCreatedWithTheBuiltInTablesAndLogged) {
  StartManagers();
  for (const char* name : {"Rank.json", "Items.json", "Quests.json"}) {
    EXPECT_TRUE(fs::exists(Folder() / name)) << name;
    EXPECT_FALSE(fs::exists(Folder() / (std::string(name) + ".tmp"))) << name;
    EXPECT_THAT(lines, Contains(ReadFile(Folder() / name))) << "the whole text is logged";
  }
  EXPECT_EQ(grades->filePath, (Folder() / "Rank.json").string());
  EXPECT_EQ(grades->gradeList.grades.size(), 3u);
  ASSERT_NE(items->GetItemById(1), nullptr);
  EXPECT_EQ(items->GetItemById(1)->Name, "RegularCoin");
  EXPECT_EQ(items->GetItemById(2), nullptr);
  EXPECT_EQ(quests->questList.Quests.at(0).Name, "Collect Watches");
  EXPECT_EQ(grades->prizesAndPuzzlesManager.get(), quests);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(ProgressTest, AFileOnDiskIsReadAndSavingReplacesItWhole) {
  // Two records instead of the built-in three, and 5 xp instead of 10, show that the table came
  // from disk.
  WriteFile("Rank.json", R"({"grades":[{"Level":0},{"Level":1,"Xp":5}]})");
  StartManagers();
  ASSERT_EQ(grades->gradeList.grades.size(), 2u);
  EXPECT_EQ(grades->gradeList.grades[1].Xp, 5);
  grades->gradeList.grades[1].Xp = 7;
  ASSERT_TRUE(grades->SaveToJson());
  EXPECT_FALSE(fs::exists(Folder() / "Rank.json.tmp"));
  std::string error;
  auto saved = ParseGradeList(ReadFile(Folder() / "Rank.json"), &error);
  ASSERT_TRUE(saved) << error;
  EXPECT_EQ(saved->grades[1].Xp, 7);
}

TEST_F(ProgressTest, AFileThatDoesNotParseIsMovedAsideWithAWarningNotLost) {
  const std::string broken = R"({"Items":[{"Id":1,"Name":"Watch",)";
  WriteFile("Items.json", broken);
  WriteFile("Items.json.corrupt", "an older broken file");
  StartManagers();
  // The built-in table is used and written anew; the broken text is kept beside it.
  ASSERT_NE(items->GetItemById(1), nullptr);
  EXPECT_EQ(items->GetItemById(1)->Name, "RegularCoin");
  // The plain .corrupt name is already taken, so the new broken file gets a numbered one and the
  // older file keeps its text.
  EXPECT_EQ(ReadFile(Folder() / "Items.json.corrupt.1"), broken);
  EXPECT_EQ(ReadFile(Folder() / "Items.json.corrupt"), "an older broken file");
  EXPECT_TRUE(ParseItemData(ReadFile(Folder() / "Items.json"), nullptr));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_THAT(warnings[0], HasSubstr("Items.json does not parse"));
  EXPECT_THAT(warnings[0], HasSubstr("Items.json.corrupt.1"));
}

TEST_F(ProgressTest, AReadOnlyFolderKeepsTheBuiltInTables) {
  // A file where the folder should be: nothing can be written under it.
  fs::create_directories(Folder().parent_path());
  // Creating a directory fails when a plain file has that name, even for a user whom permission
  // bits would not stop.
  std::ofstream(Folder()) << "not a folder";
  StartManagers();
  EXPECT_EQ(grades->gradeList.grades.size(), 3u);
  EXPECT_EQ(items->GetItemById(1)->Xp, 10);
  EXPECT_FALSE(grades->SaveToJson());
}

TEST_F(ProgressTest, QuestConditionNeedsTheLevelAndExactlyTheAmounts) {
  StartManagers();
  const QuestCondition& trigger =
      quests->questList.Quests.at(0).TriggerCondition;  // level 2, 2 x item 1
  player->grade = 2;
  struct Case {
    int collectedAmount;
    bool holds;
  };
  // The amount is compared for equality, not as a minimum: with 2 needed, 3 fails just as 1 does.
  for (const Case& c : {Case{1, false}, Case{2, true}, Case{3, false}}) {
    collected->inventory = {{1, c.collectedAmount}};
    EXPECT_EQ(trigger.Check(*engine), c.holds) << c.collectedAmount << " watches";
  }
  player->grade = 1;
  collected->inventory = {{1, 2}};
  EXPECT_FALSE(trigger.Check(*engine));
  // The built-in list ends at level 2, so the lookup for 9 finds nothing, and the check logs that
  // and fails.
  player->grade = 9;  // no record for that level
  EXPECT_FALSE(trigger.Check(*engine));
  EXPECT_THAT(lines, Contains("玩家等级对象为空"));
}

TEST_F(ProgressTest, CollectingRunsEffectsRaisesTheLevelAndShowsIt) {
  StartManagers();
  EXPECT_EQ(player->grade, 0);
  collected->AddItem(1, 1);  // 10 xp: level 1 needs 10
  EXPECT_EQ(player->xp, 10);
  EXPECT_EQ(player->grade, 1);
  EXPECT_FLOAT_EQ(ui->xpSlider.get()->value(), 10.0f);
  EXPECT_EQ(ui->levelTxt.get()->text, "Level1");
  EXPECT_THAT(lines, Contains("等级升为1级"));
  EXPECT_EQ(collected->inventory.at(1), 1);

  collected->AddItem(7, 5);  // no such item: counted, no effect
  EXPECT_EQ(player->xp, 10);
  EXPECT_EQ(collected->inventory.at(7), 5);
  EXPECT_THAT(lines, Contains("6"));  // the sum of all amounts

  // The xp rises to 20 but the level waits for 30; the failed level check shows up in the log as
  // False.
  collected->AddItem(1, 1);  // 20 xp: level 2 needs 30
  EXPECT_EQ(player->grade, 1);
  EXPECT_THAT(lines, Contains("False"));
  // The effect runs before the amount is added: the quest sees the two watches held before.
  collected->inventory[1] = 2;
  collected->AddItem(1, 1);  // 30 xp: level 2, and two watches unlock the first quest
  // The quest's condition needs exactly 2. Had the amount been added first, the count would be 3
  // and the quest would stay locked.
  EXPECT_EQ(player->grade, 2);
  EXPECT_THAT(lines, Contains("解锁任务一"));
  EXPECT_FALSE(grades->CheckLevelUp(player->xp));  // no level 3

  EXPECT_EQ(collected->inventory.at(1), 3);
  collected->RemoveItem(1, 5);
  EXPECT_EQ(collected->inventory.at(1), -2);  // may go below 0
  const auto before = collected->inventory;
  collected->RemoveItem(42, 1);
  EXPECT_EQ(collected->inventory, before);  // an id never added is left alone
}

TEST_F(ProgressTest, PanelsOpenWithATweenAndCloseSmaller) {
  StartManagers();
  engine::SceneObject& shop = engine->CreateObject("Shop");
  shop.SetActive(false);
  shop.transform().SetLocalScale({0.8f, 0.8f, 0.8f});
  ui->shopPanel = &shop;
  ui->Shop_Click();
  EXPECT_TRUE(shop.activeSelf());
  // 30 frames make 0.6 s, enough for the opening tween to reach full size; closing needs no
  // frames, since the checks after ShopBack_Click run at once.
  for (int i = 0; i < 30; ++i) engine->Step(0.02);
  EXPECT_NEAR(shop.transform().localScale().x, 1.0f, 1e-5f);
  ui->ShopBack_Click();
  EXPECT_FALSE(shop.activeSelf());
  EXPECT_NEAR(shop.transform().localScale().x, 0.8f, 1e-6f);

  PanelManage& manage = engine->CreateObject("Panels").AddComponent<PanelManage>();
  std::vector<engine::SceneObject*> panels;
  for (int i = 0; i < 3; ++i) {
    panels.push_back(&engine->CreateObject("Panel" + std::to_string(i)));
    manage.panels.emplace_back(panels.back());
  }
  manage.setCurrentPanel(1);
  EXPECT_FALSE(panels[0]->activeSelf());
  EXPECT_TRUE(panels[1]->activeSelf());
  EXPECT_FALSE(panels[2]->activeSelf());
  // An index past the last panel matches none, so all three are switched off.
  manage.setCurrentPanel(5);
  for (auto* p : panels) EXPECT_FALSE(p->activeSelf());
}

}  // namespace
