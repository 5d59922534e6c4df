/*
 * Turns the grade, item and quest tables into JSON text and back. Parsing runs from ParseTable
 * through ReadList to one FromJson per record, which calls the Read overloads for single values.
 * The path of the current value is handed down as `at`, so a FieldError thrown at any depth can
 * name the exact key. ParseTable catches it and answers nullopt with the message. Writing goes the
 * other way, from ToJsonValue per record to ListJson, and both directions must use the same keys.
 */
#include "table/progress_records.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "platform/core/json_read.h"

namespace Com::Zq::Pushfield {
namespace {

using Json = nlohmann::ordered_json;

// A key whose value has the wrong type; the message names the key's path.
struct FieldError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The root has an empty path, so its keys get no leading dot: "" and "grades" give "grades", while
// "grades[1]" and "Xp" give "grades[1].Xp".
std::string PathOf(const std::string& at, std::string_view key) {
  return at.empty() ? std::string(key) : at + "." + std::string(key);
}

// Reads one member when it is there and not null.
const Json* Member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  // The pointer leads into `object` itself, so it holds only while that document lives unchanged.
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

void Read(const Json& object, std::string_view key, const std::string& at, int& out) {
  const Json* v = Member(object, key);
  // Leaving `out` alone is what keeps the default the record was built with.
  if (v == nullptr) return;
  // A number written with a fraction is refused even when it is whole: 2 passes, 2.0 does not.
  if (!v->is_number_integer()) {
    throw FieldError("'" + PathOf(at, key) + "' must be a whole number");
  }
  const auto n = v->get<std::int64_t>();
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
    throw FieldError("'" + PathOf(at, key) + "' is out of the 32-bit range");
  }
  out = static_cast<int>(n);
}

void Read(const Json& object, std::string_view key, const std::string& at, std::string& out) {
  const Json* v = Member(object, key);
  if (v == nullptr) return;
  if (!v->is_string()) throw FieldError("'" + PathOf(at, key) + "' must be a text");
  out = v->get<std::string>();
}

// Starts from the current value, so a missing key writes the same type back. The number is not
// matched against the enumerators, so a Type may hold a value that has no name.
void Read(const Json& object, std::string_view key, const std::string& at, CoinType& out) {
  int n = static_cast<int>(out);
  Read(object, key, at, n);
  out = static_cast<CoinType>(n);
}

// Must come before the members are read: find() on a value that is no object just finds nothing,
// so a number or a list would otherwise pass as a record full of defaults.
void ExpectObject(const Json& j, const std::string& at) {
  if (!j.is_object())
    throw FieldError("'" + (at.empty() ? "the file" : at) + "' must be an object");
}

// A list that is present replaces the content of `out`, and an empty one empties it; a missing or
// null one leaves `out` as it was. A bad element throws with the earlier elements already added,
// so the caller has to drop `out` then, as ParseTable does with its local table.
template <class Record, class F>
void ReadList(const Json& object, std::string_view key, const std::string& at,
              std::vector<Record>& out, F&& readRecord) {
  const Json* v = Member(object, key);
  if (v == nullptr) return;
  const std::string path = PathOf(at, key);
  if (!v->is_array()) throw FieldError("'" + path + "' must be a list");
  out.clear();
  for (std::size_t i = 0; i < v->size(); ++i) {
    // Positions count from 0, so the second needed item of the first quest's trigger is
    // "Quests[0].TriggerCondition.neededItems[1]".
    const std::string itemPath = path + "[" + std::to_string(i) + "]";
    // A null element is refused here, although a null member counts as missing.
    ExpectObject((*v)[i], itemPath);
    // A new record for each element keeps values of the previous one from filling in for missing
    // keys.
    Record record;
    readRecord((*v)[i], itemPath, record);
    out.push_back(std::move(record));
  }
}

// ---- records ----

Json ToJsonValue(const Grade& g) {
  // The ordered JSON type keeps the keys in the order written here. A key spelled differently from
  // the one in FromJson would raise no error: it would read back as missing and give the default.
  return Json{{"Level", g.Level},   {"Xp", g.Xp},         {"Award", g.Award},
              {"Effect", g.Effect}, {"Unlock", g.Unlock}, {"Feature", g.Feature},
              {"Skill", g.Skill}};
}
void FromJson(const Json& j, const std::string& at, Grade& g) {
  Read(j, "Level", at, g.Level);
  Read(j, "Xp", at, g.Xp);
  Read(j, "Award", at, g.Award);
  Read(j, "Effect", at, g.Effect);
  Read(j, "Unlock", at, g.Unlock);
  Read(j, "Feature", at, g.Feature);
  Read(j, "Skill", at, g.Skill);
}

Json ToJsonValue(const Item& item) {
  return Json{{"Id", item.Id},
              {"Name", item.Name},
              {"Type", static_cast<int>(item.Type)},
              {"Des", item.Des},
              {"Model", item.Model},
              {"Coin", item.Coin},
              {"Cash", item.Cash},
              {"Xp", item.Xp},
              {"Award", item.Award},
              {"CollectType", item.CollectType},
              {"Effect", item.Effect},
              {"Audio", item.Audio}};
}
// The first wrong value throws and ends the reading, so the message names one key, the earliest
// bad one in this order.
void FromJson(const Json& j, const std::string& at, Item& item) {
  Read(j, "Id", at, item.Id);
  Read(j, "Name", at, item.Name);
  Read(j, "Type", at, item.Type);
  Read(j, "Des", at, item.Des);
  Read(j, "Model", at, item.Model);
  Read(j, "Coin", at, item.Coin);
  Read(j, "Cash", at, item.Cash);
  Read(j, "Xp", at, item.Xp);
  Read(j, "Award", at, item.Award);
  Read(j, "CollectType", at, item.CollectType);
  Read(j, "Effect", at, item.Effect);
  Read(j, "Audio", at, item.Audio);
}

Json ToJsonValue(const QuestCondition& c) {
  // Starts as an array because a default Json is null: a condition without items has to be written
  // as [] and not as null.
  Json needed = Json::array();
  for (const NeededItem& n : c.neededItems) {
    needed.push_back(Json{{"itemId", n.itemId}, {"amount", n.amount}});
  }
  return Json{{"neededItems", std::move(needed)}, {"grade", ToJsonValue(c.grade)}};
}
void FromJson(const Json& j, const std::string& at, QuestCondition& c) {
  ReadList(j, "neededItems", at, c.neededItems,
           [](const Json& e, const std::string& p, NeededItem& n) {
             Read(e, "itemId", p, n.itemId);
             Read(e, "amount", p, n.amount);
           });
  // A condition without a grade keeps Level 0, and Check then holds only for a player whose grade
  // record has Level 0.
  if (const Json* g = Member(j, "grade")) {
    const std::string path = PathOf(at, "grade");
    ExpectObject(*g, path);
    FromJson(*g, path, c.grade);
  }
}

Json ToJsonValue(const Quest& q) {
  return Json{{"Id", q.Id},
              {"Name", q.Name},
              {"TriggerCondition", ToJsonValue(q.TriggerCondition)},
              {"CompletionConditions", ToJsonValue(q.CompletionConditions)},
              {"Award", q.Award}};
}
void FromJson(const Json& j, const std::string& at, Quest& q) {
  Read(j, "Id", at, q.Id);
  Read(j, "Name", at, q.Name);
  // The pairs carry the addresses of the two conditions, so the loop fills the quest itself and
  // not copies.
  for (auto [key, condition] : {std::pair{"TriggerCondition", &q.TriggerCondition},
                                std::pair{"CompletionConditions", &q.CompletionConditions}}) {
    if (const Json* c = Member(j, key)) {
      const std::string path = PathOf(at, key);
      ExpectObject(*c, path);
      FromJson(*c, path, *condition);
    }
  }
  Read(j, "Award", at, q.Award);
}

template <class Record>
Json ListJson(std::string_view key, const std::vector<Record>& records) {
  // An explicit array makes an empty table come out as its key with [].
  Json list = Json::array();
  for (const Record& r : records) list.push_back(ToJsonValue(r));
  Json doc = Json::object();
  doc[std::string(key)] = std::move(list);
  return doc;
}

// Parses a table document: one object with the list under `key`.
template <class Table, class Record>
std::optional<Table> ParseTable(std::string_view text, std::string* error, std::string_view key,
                                std::vector<Record> Table::*list) {
  engine::JsonReadError readError;
  std::optional<Json> doc = engine::ReadJson<Json>(text, readError);
  if (!doc) {
    // `error` may be null when the caller only wants to know whether the text could be read.
    if (error != nullptr) *error = readError.Located(text);
    return std::nullopt;
  }
  try {
    ExpectObject(*doc, "");
    Table table;
    // The table is local, so a failure halfway never hands out a partly read one. A missing list
    // is no failure: the text {} gives a table with no records.
    ReadList(*doc, key, "", table.*list,
             [](const Json& e, const std::string& p, Record& r) { FromJson(e, p, r); });
    return table;
  } catch (const FieldError& e) {
    if (error != nullptr) *error = e.what();
  }
  return std::nullopt;
}

}  // namespace

// Gives one compact line, unlike ToJson, which indents by four spaces.
std::string Grade::Encode() const {
  return ToJsonValue(*this).dump();
}

std::optional<ItemData> ItemData::GetItemListFromJson(std::string_view json, std::string* error) {
  return ParseItemData(json, error);
}

// Values follow the field order, Level and Xp first. Each record stands at the position equal to
// its Level, which GradeManager::CheckLevelUp relies on when it looks up the next one: level 1
// takes 10 experience, level 2 takes 30.
GradeList DefaultGradeList() {
  GradeList table;
  table.grades.push_back(Grade{});
  table.grades.push_back(Grade{1, 10, 2, 1, 2, 1, 1});
  table.grades.push_back(Grade{2, 30, 3, 1, 3, 1, 1});
  return table;
}

ItemData DefaultItemData() {
  ItemData table;
  Item coin;
  coin.Id = 1;
  coin.Name = "RegularCoin";
  coin.Type = CoinType::RegularCoin;
  coin.Xp = 10;
  table.Items.push_back(std::move(coin));
  return table;
}

// The quest fits the other built-in tables: it triggers at level 2 with two of item 1, the regular
// coin. Its completion conditions keep their defaults, level 0 and no items.
QuestList DefaultQuestList() {
  QuestList table;
  Quest quest;
  quest.Id = 1;
  quest.Name = "Collect Watches";
  quest.TriggerCondition.grade.Level = 2;
  quest.TriggerCondition.neededItems.push_back(NeededItem{1, 2});
  table.Quests.push_back(std::move(quest));
  return table;
}

std::string ToJson(const GradeList& table) {
  return ListJson("grades", table.grades).dump(4);
}
// dump() throws when a string is not valid UTF-8, so names and other texts must be UTF-8 before
// they are put into the table.
std::string ToJson(const ItemData& table) {
  return ListJson("Items", table.Items).dump(4);
}
std::string ToJson(const QuestList& table) {
  return ListJson("Quests", table.Quests).dump(4);
}

// The key has to be the one ToJson writes for this table; with another, a saved file would read as
// an empty table without an error.
std::optional<GradeList> ParseGradeList(std::string_view json, std::string* error) {
  return ParseTable<GradeList, Grade>(json, error, "grades", &GradeList::grades);
}
std::optional<ItemData> ParseItemData(std::string_view json, std::string* error) {
  return ParseTable<ItemData, Item>(json, error, "Items", &ItemData::Items);
}
std::optional<QuestList> ParseQuestList(std::string_view json, std::string* error) {
  return ParseTable<QuestList, Quest>(json, error, "Quests", &QuestList::Quests);
}

}  // namespace Com::Zq::Pushfield
