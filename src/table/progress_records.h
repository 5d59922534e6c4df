#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Engine;
}

namespace Com::Zq::Pushfield {

// The kinds of coins and collectables, stored in the progress files as their numbers.
enum class CoinType {
  RegularCoin = 0,
  BumperWallCoin = 1,
  BullseyeCoin = 2,
  CashCoin = 3,
  GiftCoin = 4,
  QuakeShakeCoin = 5,
  StopCoin = 6,
  CollectableDonut = 7,
  CollectableCocoDonut = 8,
  CollectableDice = 9,
  CollectableOrangeDice = 10,
  CollectableGoldBar = 11,
};

// The player's progress records, kept in JSON files (progress_file.h). In the files each record
// is one object whose keys are the field names below in this order; enumerations are numbers.
// Reading takes missing keys at their defaults (files written by an older game) and refuses a
// key whose value has the wrong type.

struct Grade {
  int Level = 0;
  int Xp = 0;
  int Award = 0;
  int Effect = 0;
  int Unlock = 0;
  int Feature = 0;
  int Skill = 0;

  // The record as JSON text.
  std::string Encode() const;
};

struct GradeList {
  std::vector<Grade> grades;
};

struct Item {
  int Id = 0;
  std::string Name;
  CoinType Type = CoinType::RegularCoin;
  std::string Des;
  std::string Model;
  int Coin = 0;
  int Cash = 0;
  int Xp = 0;
  std::string Award;
  std::string CollectType;
  std::string Effect;
  std::string Audio;
};

struct ItemData {
  std::vector<Item> Items;

  // The table in a JSON text; nullopt (with `error` set) when the text is not one.
  static std::optional<ItemData> GetItemListFromJson(std::string_view json, std::string* error);
};

struct NeededItem {
  int itemId = 0;
  int amount = 0;
};

struct QuestCondition {
  std::vector<NeededItem> neededItems;
  Grade grade;

  // Whether the condition holds for the player now: the player's grade record (logged when
  // there is none, and the condition fails) has the condition's grade level, and every needed
  // item is in the inventory with exactly the needed amount.
  bool Check(engine::Engine& engine) const;
};

struct Quest {
  int Id = 0;
  std::string Name;
  QuestCondition TriggerCondition;
  QuestCondition CompletionConditions;
  int Award = 0;
};

struct QuestList {
  std::vector<Quest> Quests;
};

// The built-in tables a progress file starts with.
GradeList DefaultGradeList();
ItemData DefaultItemData();
QuestList DefaultQuestList();

// JSON text of each table (pretty printed, UTF-8) and back. Parse answers nullopt and sets
// `error` (syntax, or the key whose value has the wrong type) when the text is not a table.
std::string ToJson(const GradeList& table);
std::string ToJson(const ItemData& table);
std::string ToJson(const QuestList& table);
std::optional<GradeList> ParseGradeList(std::string_view json, std::string* error);
std::optional<ItemData> ParseItemData(std::string_view json, std::string* error);
std::optional<QuestList> ParseQuestList(std::string_view json, std::string* error);

}  // namespace Com::Zq::Pushfield
