/*
 * Registers the configuration record, the coin tower and the hot cash creator, and turns lists of
 * structs into fields the registry can hold. Plain members go through the chained builder. The
 * record's lists do not fit that form, so RecordColumns appends to the ClassInfo directly, one
 * list-valued field per struct member. Order matters in one place: Describe has to create the
 * PushfieldEditorData entry before InfoOf fetches it and the grid and effect columns are added.
 * Reads and writes then arrive through the get and set closures stored in those fields.
 */
#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/core/class_builder.h"
#include "platform/physics/physic_material.h"
#include "table/coin_item.h"
#include "table/coin_tower_animation.h"
#include "table/hot_cash_creator.h"
#include "table/pushfield_editor_data.h"
#include "table/table_classes.h"

namespace {

// Lists of plain records inside a component (the effect levels, the grid's cells and
// segments) are described column by column: the field "<list>.<member>" is the list of that
// member's values, one per record. Setting a column sizes the record list to the column's
// length (new records start from their defaults) and then sets that member of every record,
// so a scene may give any subset of the columns, and template copies, which copy every
// column in turn, reproduce the whole list.
template <class Owner, class Record>
class RecordColumns {
 public:
  using Access = std::function<std::vector<Record>&(Owner&)>;

  // Keeps a reference to info, so the object is meant as a short-lived temporary at the head of a
  // chain of Column calls.
  RecordColumns(engine::ClassInfo& info, std::string list, Access access)
      : info_(info), list_(std::move(list)), access_(std::move(access)) {}

  // Appends one field for one member of Record and returns *this for chaining. ValueTraits<M>
  // supplies the element type and both conversions, so a member type without such traits does not
  // compile. For the list "BombDatas" and the member "BombTime" the field is named
  // "BombDatas.BombTime".
  template <class M>
  RecordColumns& Column(const std::string& member, M Record::*field) {
    using Traits = engine::ValueTraits<M>;
    // f refers to an element of info_.fields, so it is filled in completely before another field
    // is appended, which could move the elements.
    engine::FieldInfo& f = info_.fields.emplace_back();
    f.name = list_ + "." + member;
    f.type = engine::ValueType::List;
    f.elementType = Traits::type;
    // Asset members need two more facts: which assets are accepted and the type pointed to. The
    // test is an if constexpr because plain member types such as int have no element_type. typeid
    // needs a complete class, so the header of each asset type used in a record has to be included
    // above.
    if constexpr (Traits::type == engine::ValueType::Asset) {
      f.acceptsAsset = &Traits::Accepts;
      f.refType = typeid(typename M::element_type);
    }
    // Both closures capture copies of the access function and the member pointer, not this,
    // because they are called after the RecordColumns temporary is gone.
    f.get = [access = access_, field](const engine::Component& c) {
      // Access takes a mutable Owner, hence the const_cast; the records are only read here. The
      // static_cast relies on c being an Owner, as the field sits in that class's description.
      const std::vector<Record>& records = access(const_cast<Owner&>(static_cast<const Owner&>(c)));
      engine::ValueList values;
      values.reserve(records.size());
      for (const Record& r : records) values.push_back(Traits::To(r.*field));
      return engine::Value(std::move(values));
    };
    f.set = [access = access_, field](engine::Component& c, const engine::Value& v) {
      const auto* values = v.get_if<engine::ValueList>();
      // A value that is not a list leaves the records as they were.
      if (values == nullptr) return;
      std::vector<Record>& records = access(static_cast<Owner&>(c));
      // The columns of one list share their records, so the length set last wins. With three
      // records, setting a column of two values drops the third record together with its other
      // members, and an empty list clears them all. Records that remain keep the members this
      // column does not name.
      records.resize(values->size());
      for (std::size_t i = 0; i < values->size(); ++i)
        records[i].*field = Traits::From((*values)[i]);
    };
    return *this;
  }

 private:
  engine::ClassInfo& info_;
  std::string list_;
  Access access_;
};

// The description of T made by Describe, for adding fields that the builder has no form for.
template <class T>
engine::ClassInfo& InfoOf(engine::ClassRegistry& registry, const std::string& name) {
  // Passes the same name, type and base as the Describe call that has to come before it, so that
  // added columns join that entry.
  return registry.Add(name, typeid(T), "Component");
}

// Adds the four effect lists to the record. Each starts with Id and Level and goes on with its own
// parameters. Entry i of every column in a list belongs to the same record, so scene data has to
// keep the columns in step: the second value of "HammerDatas.HammerZForce" goes with the second
// value of "HammerDatas.Level".
void DescribeEffectLevels(engine::ClassInfo& info) {
  using D = PushfieldEditorData;
  // The lambda returns auto& so that Access yields the component's own vector. A plain auto would
  // return a copy, which cannot bind to the reference Access promises.
  RecordColumns<D, HammerData>(
      info, "HammerDatas", [](D & d) -> auto& { return d.HammerDatas; })
      .Column("Id", &HammerData::Id)
      .Column("Level", &HammerData::Level)
      .Column("HammerYForce", &HammerData::HammerYForce)
      .Column("HammerRandomYForce", &HammerData::HammerRandomYForce)
      .Column("HammerZForce", &HammerData::HammerZForce)
      .Column("HammerRandomZForce", &HammerData::HammerRandomZForce)
      .Column("HammerDelayEffectTime", &HammerData::HammerDelayEffectTime)
      .Column("HammerDestroyTime", &HammerData::HammerDestroyTime);
  // Each Min and Max is a column of its own, so setting one bound leaves the other as it was while
  // the length stays the same.
  RecordColumns<D, BombData>(
      info, "BombDatas", [](D & d) -> auto& { return d.BombDatas; })
      .Column("Id", &BombData::Id)
      .Column("Level", &BombData::Level)
      .Column("BombCount", &BombData::BombCount)
      .Column("BombInterval", &BombData::BombInterval)
      .Column("BombBirthPositionY", &BombData::BombBirthPositionY)
      .Column("BombPrepareTimeMin", &BombData::BombPrepareTimeMin)
      .Column("BombPrepareTimeMax", &BombData::BombPrepareTimeMax)
      .Column("BombTime", &BombData::BombTime)
      .Column("BombPowerMin", &BombData::BombPowerMin)
      .Column("BombPowerMax", &BombData::BombPowerMax)
      .Column("BombRadiusMin", &BombData::BombRadiusMin)
      .Column("BombRadiusMax", &BombData::BombRadiusMax)
      .Column("BombOffsetY", &BombData::BombOffsetY);
  RecordColumns<D, ShakeData>(
      info, "ShakeDatas", [](D & d) -> auto& { return d.ShakeDatas; })
      .Column("Id", &ShakeData::Id)
      .Column("Level", &ShakeData::Level)
      .Column("ShakePunchZ", &ShakeData::ShakePunchZ)
      .Column("ShakePunchY", &ShakeData::ShakePunchY)
      .Column("ShakePunchTime", &ShakeData::ShakePunchTime)
      .Column("ShakeZForce", &ShakeData::ShakeZForce)
      .Column("ShakeRandomZForce", &ShakeData::ShakeRandomZForce);
  // The six random force columns are a Min and a Max for each of x, y and z. One that is left out
  // keeps its default in new records.
  RecordColumns<D, WealthGodData>(
      info, "WealthGodDatas", [](D & d) -> auto& { return d.WealthGodDatas; })
      .Column("Id", &WealthGodData::Id)
      .Column("Level", &WealthGodData::Level)
      .Column("WealthGodStartSize", &WealthGodData::WealthGodStartSize)
      .Column("WealthGodEndSize", &WealthGodData::WealthGodEndSize)
      .Column("WealthGodChangeSizeTime", &WealthGodData::WealthGodChangeSizeTime)
      .Column("WealthGodRandomForceXMin", &WealthGodData::WealthGodRandomForceXMin)
      .Column("WealthGodRandomForceXMax", &WealthGodData::WealthGodRandomForceXMax)
      .Column("WealthGodRandomForceYMin", &WealthGodData::WealthGodRandomForceYMin)
      .Column("WealthGodRandomForceYMax", &WealthGodData::WealthGodRandomForceYMax)
      .Column("WealthGodRandomForceZMin", &WealthGodData::WealthGodRandomForceZMin)
      .Column("WealthGodRandomForceZMax", &WealthGodData::WealthGodRandomForceZMax)
      .Column("WealthCount", &WealthGodData::WealthCount)
      .Column("WealthGiftId", &WealthGodData::WealthGiftId);
}

// The grid's selection is the index of the selected cell ("Grid.SelectedCell", -1 for none).
void DescribeGrid(engine::ClassInfo& info) {
  using D = PushfieldEditorData;
  // The list name itself contains a dot, so the columns read "Grid.Cells.Rect" and so on. The name
  // is only text; the lambda is what reaches into Grid.
  RecordColumns<D, Cell>(
      info, "Grid.Cells", [](D & d) -> auto& { return d.Grid.Cells; })
      .Column("Id", &Cell::Id)
      .Column("Name", &Cell::Name)
      .Column("Rect", &Cell::Rect)
      .Column("PhysicMaterial", &Cell::PhysicMaterial)
      .Column("StaticFriction", &Cell::StaticFriction)
      .Column("DynamicFriction", &Cell::DynamicFriction)
      .Column("Bounciness", &Cell::Bounciness)
      .Column("FrictionType", &Cell::FrictionType);
  RecordColumns<D, Segment>(
      info, "Grid.Segments", [](D & d) -> auto& { return d.Grid.Segments; })
      .Column("PointA", &Segment::PointA)
      .Column("PointB", &Segment::PointB);
  // This is a single value and not a list of records, so the field is filled in by hand with the
  // same parts: name, type, get and set.
  engine::FieldInfo& selected = info.fields.emplace_back();
  selected.name = "Grid.SelectedCell";
  selected.type = engine::ValueType::Int;
  selected.get = [](const engine::Component& c) {
    return engine::Value(static_cast<const D&>(c).Grid.SelectedCellIndex);
  };
  selected.set = [](engine::Component& c, const engine::Value& v) {
    // The index is stored without comparing it with the number of cells, so it can be set before
    // or after the cell columns.
    static_cast<D&>(c).Grid.SelectedCellIndex = engine::ValueTraits<int>::From(v);
  };
}

}  // namespace

// The configuration record and the table effects, under their plain names. Run-time state
// (the kind index, the platform material table, the tower's groups and the creator's items)
// is rebuilt by the components and not described.
void RegisterTableEditorClasses(engine::ClassRegistry& registry) {
  using D = PushfieldEditorData;
  // Only the plain members are listed in this chain; Grid and the four effect lists are added
  // below as columns.
  engine::Describe<D>(registry, "PushfieldEditorData", "Component")
      .Field("MultiCoinCount", &D::MultiCoinCount)
      .Field("CoinMass", &D::CoinMass)
      .Field("ItemMass", &D::ItemMass)
      .Field("Coins", &D::Coins)
      .Field("Items", &D::Items)
      .Field("TableMaterial", &D::TableMaterial)
      .Field("PusherMaterial", &D::PusherMaterial)
      .Field("CoinMaterial", &D::CoinMaterial)
      .Field("ItemMaterial", &D::ItemMaterial)
      .Field("PlayerCoin", &D::PlayerCoin)
      .Field("Gravity", &D::Gravity)
      .Field("PusherStaticFriction", &D::PusherStaticFriction)
      .Field("PusherDynamicFriction", &D::PusherDynamicFriction)
      .Field("PusherBounciness", &D::PusherBounciness)
      .Field("PusherFrictionType", &D::PusherFrictionType)
      .Field("CoinStaticFriction", &D::CoinStaticFriction)
      .Field("CoinDynamicFriction", &D::CoinDynamicFriction)
      .Field("CoinBounciness", &D::CoinBounciness)
      .Field("CoinFrictionType", &D::CoinFrictionType)
      .Field("FreeCoinTime", &D::FreeCoinTime)
      .Field("CanThrowCoinTime", &D::CanThrowCoinTime)
      .Field("PusherMoveSpeed", &D::PusherMoveSpeed)
      .Field("CanThrowCoinCDTime", &D::CanThrowCoinCDTime)
      .Field("ThrowCoinIntervalTime", &D::ThrowCoinIntervalTime)
      .Field("TouchClickArea1BirthPositionY", &D::TouchClickArea1BirthPositionY)
      .Field("TouchClickArea2BirthPositionY", &D::TouchClickArea2BirthPositionY)
      .Field("TouchClickArea3BirthPositionY", &D::TouchClickArea3BirthPositionY)
      .Field("TouchClickArea4BirthPositionY", &D::TouchClickArea4BirthPositionY)
      .Field("PushBarBirthPositionY", &D::PushBarBirthPositionY)
      .Field("WallAppearTime", &D::WallAppearTime)
      .Field("WallDisappearTime", &D::WallDisappearTime)
      .Field("WallDuration", &D::WallDuration)
      .Field("WallMoveUpY", &D::WallMoveUpY)
      .Field("WallMoveDownY", &D::WallMoveDownY)
      .Field("SelectedCurrentHammerLevel", &D::SelectedCurrentHammerLevel)
      .Field("SelectedCurrentBombLevel", &D::SelectedCurrentBombLevel)
      .Field("SelectedCurrentShakeLevel", &D::SelectedCurrentShakeLevel)
      .Field("SelectedCurrentWealthGodLevel", &D::SelectedCurrentWealthGodLevel);
  // data is used only by the next two calls, so no reference into the registry is held while
  // further classes are described.
  engine::ClassInfo& data = InfoOf<D>(registry, "PushfieldEditorData");
  DescribeGrid(data);
  DescribeEffectLevels(data);

  engine::Describe<CoinTowerAnimation>(registry, "CoinTowerAnimation", "Component")
      .Field("DoAni", &CoinTowerAnimation::DoAni)
      .Field("DoGene", &CoinTowerAnimation::DoGene)
      .Field("DoCollapse", &CoinTowerAnimation::DoCollapse)
      .Field("Effect", &CoinTowerAnimation::Effect)
      .Field("CollapseBaseForce", &CoinTowerAnimation::CollapseBaseForce)
      .Field("CollapseForce", &CoinTowerAnimation::CollapseForce)
      .Field("CollapsePosition", &CoinTowerAnimation::CollapsePosition)
      .Field("HasCollapsed", &CoinTowerAnimation::HasCollapsed);

  // The member is called templateObject because template is a C++ keyword; scene data and scripts
  // still use the name "template".
  engine::Describe<HotCashCreator>(registry, "HotCashCreator", "Component")
      .Field("reel", &HotCashCreator::reel)
      .Field("template", &HotCashCreator::templateObject)
      .Field("count", &HotCashCreator::count)
      .Field("height", &HotCashCreator::height)
      .Field("padding", &HotCashCreator::padding)
      .Field("offset", &HotCashCreator::offset);
}
