/*
 * Keeps the player's experience, level and collected items, and decides when a level or a quest
 * condition is reached. One collected item sets off a chain: AddItem runs the effect, the effect
 * calls AddXp, AddXp asks CheckLevelUp, and that checks the first quest. The managers look each
 * other up at the time of each call and allow for one that is absent. Their tables are loaded in
 * AfterGameSetup, with the built-in ones passed along as defaults.
 */
#include "table/progress_singletons.h"

#include <numeric>

#include "platform/core/engine.h"
#include "table/panels.h"
#include "table/progress_file.h"

#define ENGINE_LOG_DOMAIN "table"

namespace Com::Zq::Pushfield {

// ---- Player ----

void Player::AfterGameSetup() {
  // Level 0 needs a record with Level 0 in the grade table, or CheckLevelUp never finds a starting
  // point. Experience, coins and cash are not reset.
  grade = 0;
}

void Player::AddXp(int x) {
  // Has to come first, since CheckLevelUp reads the player's stored experience and not its
  // argument.
  xp += x;
  engine::Engine& e = engine();
  UIManager* ui = UIManager::Instance(e);
  if (ui != nullptr) ui->RefreshXp(xp);
  GradeManager* grades = GradeManager::Instance(e);
  // The UI is tested last so that the level rises without one too; `grade` is read after the check
  // and is the new level.
  if (grades != nullptr && grades->CheckLevelUp(xp) && ui != nullptr) ui->RefreshLevel(grade);
}

// ---- GradeManager ----

void GradeManager::AfterGameSetup() {
  engine::Engine& e = engine();
  if (engine::SceneObject* tagged = e.FindWithTag("PrizesAndPuzzlesManager")) {
    prizesAndPuzzlesManager = tagged->GetComponent<PrizesAndPuzzlesManager>();
  }
  const std::filesystem::path path = ProgressFolder(e) / kFileName;
  filePath = path.string();
  gradeList = LoadProgressTable(e, path, DefaultGradeList(), &ParseGradeList);
}

const Grade* GradeManager::GetGradeByLevel(int level) const {
  // With duplicate levels the first record wins. The pointer leads into the table and is lost when
  // the table is replaced.
  for (const Grade& g : gradeList.grades) {
    if (g.Level == level) return &g;
  }
  return nullptr;
}

bool GradeManager::CheckFirstQuest() {
  PrizesAndPuzzlesManager* quests = prizesAndPuzzlesManager.get();
  if (quests == nullptr || quests->questList.Quests.empty()) return false;
  return quests->questList.Quests.front().TriggerCondition.Check(engine());
}

bool GradeManager::CheckLevelUp(int /*xp*/) {
  engine::Engine& e = engine();
  Player* player = Player::Instance(e);
  if (player == nullptr) return false;
  const Grade* current = GetGradeByLevel(player->grade);
  if (current != nullptr) {
    const auto next = static_cast<std::size_t>(current->Level) + 1;
    // `next` is a list position. A negative level must be kept out, as -1 would wrap round to
    // position 0. Each call raises one level at most: 30 experience gained at once at level 0
    // gives level 1, and level 2 waits for the next call.
    if (current->Level >= 0 && next < gradeList.grades.size() &&
        player->xp >= gradeList.grades[next].Xp) {
      player->grade += 1;
      ENGINE_LOG_INFO(e.log(), "等级升为{}级", player->grade);
      if (CheckFirstQuest()) ENGINE_LOG_INFO(e.log(), "解锁任务一");
      return true;
    }
  }
  ENGINE_LOG_INFO(e.log(), "{}", CheckFirstQuest() ? "True" : "False");
  return false;
}

bool GradeManager::SaveToJson() {
  // The path is still empty when saving comes before AfterGameSetup.
  if (filePath.empty()) filePath = (ProgressFolder(engine()) / kFileName).string();
  return WriteProgressFile(engine().log(), filePath, ToJson(gradeList));
}

// ---- ItemManager ----

void ItemManager::AfterGameSetup() {
  const std::filesystem::path path = ProgressFolder(engine()) / kFileName;
  filePath = path.string();
  itemList = LoadProgressTable(engine(), path, DefaultItemData(), &ParseItemData);
}

const Item* ItemManager::GetItemById(int id) const {
  for (const Item& item : itemList.Items) {
    if (item.Id == id) return &item;
  }
  return nullptr;
}

bool ItemManager::ReadFromJson(const std::string& json) {
  std::string error;
  std::optional<ItemData> parsed = ItemData::GetItemListFromJson(json, &error);
  if (!parsed) {
    ENGINE_LOG_ERROR(engine().log(), "ItemManager.ReadFromJson: not an item table ({})", error);
    return false;
  }
  // Reached only after the whole text was read. Item pointers handed out by GetItemById end here.
  itemList = std::move(*parsed);
  return true;
}

// ---- CollectableManager ----

void CollectableManager::AddItem(int itemID, int amount) {
  engine::Engine& e = engine();
  ItemManager* items = ItemManager::Instance(e);
  // Runs before the amount is counted, so a quest check set off by it sees the old inventory. With
  // the built-in tables and coins added singly, the third coin brings 30 experience and level 2
  // while the inventory still says 2, just what the first quest needs.
  RunEffect(items != nullptr ? items->GetItemById(itemID) : nullptr, amount);
  inventory[itemID] += amount;
  // Summing from 0LL keeps the total in 64 bits, where two entries of 2000000000 still fit.
  const long long total =
      std::accumulate(inventory.begin(), inventory.end(), 0LL,
                      [](long long sum, const auto& entry) { return sum + entry.second; });
  ENGINE_LOG_INFO(e.log(), "{}", total);
}

void CollectableManager::RunEffect(const Item* item, int amount) {
  if (item == nullptr) return;
  if (item->Id < 1 || item->Id > 3) return;
  if (Player* player = Player::Instance(engine())) player->AddXp(amount * item->Xp);
}

void CollectableManager::RemoveItem(int itemID, int amount) {
  auto it = inventory.find(itemID);
  if (it != inventory.end()) it->second -= amount;
}

// ---- PrizesAndPuzzlesManager ----

void PrizesAndPuzzlesManager::AfterGameSetup() {
  const std::filesystem::path path = ProgressFolder(engine()) / kFileName;
  filePath = path.string();
  questList = LoadProgressTable(engine(), path, DefaultQuestList(), &ParseQuestList);
}

// ---- QuestCondition ----

bool QuestCondition::Check(engine::Engine& engine) const {
  Player* player = Player::Instance(engine);
  GradeManager* grades = GradeManager::Instance(engine);
  const Grade* current =
      player != nullptr && grades != nullptr ? grades->GetGradeByLevel(player->grade) : nullptr;
  if (current == nullptr) {
    ENGINE_LOG_INFO(engine.log(), "玩家等级对象为空");
    return false;
  }
  if (current->Level != grade.Level) return false;
  CollectableManager* collected = CollectableManager::Instance(engine);
  for (const NeededItem& needed : neededItems) {
    // Tested inside the loop, so a condition without items can hold with no collectable manager.
    if (collected == nullptr) return false;
    auto it = collected->inventory.find(needed.itemId);
    // Having 3 where 2 are needed fails. A needed amount of 0 is met by an entry that went down to
    // 0, but not by a missing one.
    if (it == collected->inventory.end() || it->second != needed.amount) return false;
  }
  return true;
}

}  // namespace Com::Zq::Pushfield
