#pragma once

#include <map>
#include <string>

#include "common/my_game_singleton.h"
#include "platform/core/object_ref.h"
#include "table/progress_records.h"

namespace Com::Zq::Pushfield {

// The player's progress: scene singletons (one live instance per engine, kept across scene
// loads, see MyGame::Components::Singleton) that find each other through their instances. They
// are scene-only: scripts do not reach them.

// Coins, cash, experience and level. The level starts at 0 when the player starts.
class Player : public MyGame::Components::Singleton<Player> {
 public:
  int coin = 0;
  int cash = 0;
  int xp = 0;
  int grade = 0;

  int Coin() const { return coin; }
  void SetCoin(int v) { coin = v; }
  int Cash() const { return cash; }
  void SetCash(int v) { cash = v; }
  int Xp() const { return xp; }
  void SetXp(int v) { xp = v; }
  int Grade() const { return grade; }
  void SetGrade(int v) { grade = v; }

  // Adds experience: the UI shows the new total on its slider and, when the grade manager
  // raises the level, "Level" and the new level.
  void AddXp(int x);

  void AfterGameSetup() override;
};

// The quest table, kept in "<data folder>/Resources/Quests.json" (built-in: "Collect Watches").
class PrizesAndPuzzlesManager : public MyGame::Components::Singleton<PrizesAndPuzzlesManager> {
 public:
  static constexpr const char* kFileName = "Quests.json";

  QuestList questList = DefaultQuestList();
  std::string filePath;
  std::vector<Quest> UnlockedQuest;

  void AfterGameSetup() override;
};

// The level table, kept in "<data folder>/Resources/Rank.json" (built-in: levels 0, 1 and 2),
// loaded when the manager starts (see progress_file.h). The list is indexed by position, so it
// must be ordered by level from 0.
class GradeManager : public MyGame::Components::Singleton<GradeManager> {
 public:
  static constexpr const char* kFileName = "Rank.json";

  GradeList gradeList = DefaultGradeList();
  std::string filePath;
  engine::ObjectRef<PrizesAndPuzzlesManager> prizesAndPuzzlesManager;

  // Raises the player's level by one when the record after the current level's exists and the
  // player's experience reaches its Xp: logs "等级升为<n>级", checks the first quest's trigger
  // condition (logging "解锁任务一" when it holds) and answers true. Otherwise logs that quest
  // check ("True"/"False") and answers false. The level is judged on the player's own
  // experience; `xp` is the caller's copy of it.
  bool CheckLevelUp(int xp);
  // The record whose Level is `level`, or null.
  const Grade* GetGradeByLevel(int level) const;
  // Writes the table to its file (safely, see progress_file.h); false when that failed.
  bool SaveToJson();

  void AfterGameSetup() override;

 private:
  bool CheckFirstQuest();
};

// The item table, kept in "<data folder>/Resources/Items.json" (built-in: the regular coin).
class ItemManager : public MyGame::Components::Singleton<ItemManager> {
 public:
  static constexpr const char* kFileName = "Items.json";

  ItemData itemList = DefaultItemData();
  std::string filePath;

  // The item with that Id, or null.
  const Item* GetItemById(int id) const;
  // Replaces the table with the one in `json`; a text that is not one is logged and changes
  // nothing (false).
  bool ReadFromJson(const std::string& json);

  void AfterGameSetup() override;
};

// What the player has collected: item id to amount.
class CollectableManager : public MyGame::Components::Singleton<CollectableManager> {
 public:
  std::map<int, int> inventory;

  // Runs the item's effect, adds the amount (making the entry) and logs the sum of all amounts.
  // An id with no item record has no effect but is still counted.
  void AddItem(int itemID, int amount);
  // Items 1, 2 and 3 give the player amount x the item's Xp; others do nothing.
  void RunEffect(const Item* item, int amount);
  // Subtracts from an existing entry (it may go below 0 and stays); a missing entry is left
  // alone.
  void RemoveItem(int itemID, int amount);
};

}  // namespace Com::Zq::Pushfield
