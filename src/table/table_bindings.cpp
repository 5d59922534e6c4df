/*
 * Publishes the table's classes to Lua, giving each a script name and the members scripts may
 * reach. RegisterTableBindings is the entry point and runs the Bind functions on one state. Plain
 * members are bound directly; where the stored form differs from what a script should see, a
 * getter and setter pair converts between the two, for instance instance ids to objects or a C++
 * callback to a script function. Lists that pass through such a pair are copies, so editing one
 * changes nothing until it is assigned back.
 */
#include "table/table_bindings.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/animator.h"
#include "platform/script/class_binder.h"
#include "platform/script/lua_state.h"
#include "platform/script/script_function.h"
#include "platform/script/tween_bindings.h"
#include "script/lua_manager.h"
#include "table/card_turn_over.h"
#include "table/coin_catcher.h"
#include "table/coin_item.h"
#include "table/coin_tower_animation.h"
#include "table/curve_move_test.h"
#include "table/effect_data.h"
#include "table/game_random.h"
#include "table/grid.h"
#include "table/num_manager.h"
#include "table/pusher_move.h"
#include "table/pushfield_editor_data.h"
#include "table/pushfield_helper.h"
#include "table/pushfield_scratch_card.h"
#include "table/slots.h"
#include "table/wheel_rotator.h"

// The effect records and the grid cross by value: scripts make and hold their own copies.
template <>
struct engine::IsScriptClass<HammerData> : std::true_type {};
// C++ requires each of these specialisations to be declared before the first use that would
// instantiate the general template, so they stand above the binding code. A new record type that
// crosses by value belongs with them.
template <>
struct engine::IsScriptClass<ShakeData> : std::true_type {};
template <>
struct engine::IsScriptClass<BombData> : std::true_type {};
template <>
struct engine::IsScriptClass<WealthGodData> : std::true_type {};
template <>
struct engine::IsScriptClass<Grid> : std::true_type {};

namespace {

using Com::Zq::Pushfield::CoinCatcher;
using Com::Zq::Pushfield::CoinItem;
using Com::Zq::Pushfield::PushfieldHelper;

// Scripts call it on the component (helper:IsAndroid64bit()); the answer is the process's.
bool IsAndroid64bit(PushfieldHelper& /*helper*/) {
  // Inside this function the unqualified name would mean the wrapper itself and recurse, so the
  // class is named to reach the static member.
  return PushfieldHelper::IsAndroid64bit();
}

// Binds the pusher, the coin, the catch zone and the path holder. The strings are the names
// scripts use, and the compiler checks only the template arguments: renaming a C++ member breaks
// the build here, while a changed string shows up only when a script uses the name.
void BindBodies(engine::LuaState& state) {
  using engine::BindClass;

  // One pusher per process: its whole script interface is static.
  BindClass<PusherMove>(state, "PusherMove")
      .StaticFunction<&PusherMove::InitData>("InitData")
      .StaticFunction<&PusherMove::SetSpeed>("SetSpeed")
      .StaticFunction<&PusherMove::SetIsMove>("SetIsMove")
      .StaticFunction<&PusherMove::SetPusherExtention>("SetPusherExtention")
      .StaticFunction<&PusherMove::PushExtend>("PushExtend")
      .StaticFunction<&PusherMove::PushReset>("PushReset")
      .StaticFunction<&PusherMove::RandomSpeed>("RandomSpeed");

  BindClass<CoinItem>(state, "Com.Zq.Pushfield.CoinItem")
      .Field<&CoinItem::Id>("Id")
      .Field<&CoinItem::IdentityId>("IdentityId")
      .Field<&CoinItem::Go>("Go")
      .Field<&CoinItem::Ratio>("Ratio")
      .Field<&CoinItem::TimerActions>("TimerActions")
      .Field<&CoinItem::Catcher>("Catcher")
      .Field<&CoinItem::Mass>("Mass")
      .Field<&CoinItem::Size>("Size")
      .Field<&CoinItem::Height>("Height")
      .Field<&CoinItem::LuaManager>("LuaManager")
      .Field<&CoinItem::onPlatform>("onPlatform");

  BindClass<CoinCatcher>(state, "Com.Zq.Pushfield.CoinCatcher")
      .Method<&CoinCatcher::AddSlotsCount>("AddSlotsCount")
      .Field<&CoinCatcher::roll>("roll")
      .Field<&CoinCatcher::LuaManager>("LuaManager")
      .Field<&CoinCatcher::anim>("anim")
      .Field<&CoinCatcher::aniXX>("aniXX")
      .Field<&CoinCatcher::aniXXA>("aniXXA")
      .Field<&CoinCatcher::aniDeng>("aniDeng")
      .Field<&CoinCatcher::aniPoint>("aniPoint")
      .Field<&CoinCatcher::amiSlotsPoint>("amiSlotsPoint")
      .Field<&CoinCatcher::aniEdgeL>("aniEdgeL")
      .Field<&CoinCatcher::aniEdgeR>("aniEdgeR");

  // The three paths are filled in by PushfieldHelper::Start, so a script that reads them earlier
  // does not see the data path yet.
  BindClass<PushfieldHelper>(state, "Com.Zq.Pushfield.PushfieldHelper")
      .Field<&PushfieldHelper::coinDataPath>("coinDataPath")
      .Field<&PushfieldHelper::playerDataPath>("playerDataPath")
      .Field<&PushfieldHelper::dataRoot>("dataRoot")
      .Extension<&IsAndroid64bit>("IsAndroid64bit");
}

// ---- PushfieldEditorData ----

// Scripts see every kind by Id as the kind's CoinItem; the record keeps instance ids.
std::map<std::string, CoinItem*> GetCoinItems(PushfieldEditorData& data) {
  std::map<std::string, CoinItem*> kinds;
  for (const auto& [id, instance] : data.CoinItems) {
    // An id that FindKind cannot resolve is left out of the map. With ids "a" and "b" and only "a"
    // resolved, the script gets one entry.
    if (CoinItem* kind = data.FindKind(id)) kinds.emplace(id, kind);
  }
  return kinds;
}
// Replaces the whole map. The script's key is stored as it is, without a comparison with the
// kind's own Id, and null kinds are skipped. Assigning back a map read through GetCoinItems
// therefore also drops the ids that it left out.
void SetCoinItems(PushfieldEditorData& data, std::map<std::string, CoinItem*> kinds) {
  data.CoinItems.clear();
  for (const auto& [id, kind] : kinds) {
    if (kind != nullptr) data.CoinItems.emplace(id, kind->instanceId());
  }
}

// The record lists give copies; a script changes a list by assigning a whole list back.
template <class Record, std::vector<Record> PushfieldEditorData::*M>
std::vector<Record> GetRecords(PushfieldEditorData& data) {
  // M is a member pointer fixed at compile time, so one template serves all four record lists;
  // returning by value makes the copy.
  return data.*M;
}
template <class Record, std::vector<Record> PushfieldEditorData::*M>
void SetRecords(PushfieldEditorData& data, std::vector<Record*> records) {
  // Filled completely before the data is touched: if the second of three entries is nil, the error
  // leaves the old list in place.
  std::vector<Record> copy;
  copy.reserve(records.size());
  for (const Record* record : records) {
    if (record == nullptr) throw engine::ScriptError("a record list cannot hold nil");
    copy.push_back(*record);
  }
  data.*M = std::move(copy);
}

::Grid GetGrid(PushfieldEditorData& data) {
  return data.Grid;
}
void SetGrid(PushfieldEditorData& data, const ::Grid& grid) {
  data.Grid = grid;
}

void BindEditorData(engine::LuaState& state) {
  using engine::BindClass;
  using Data = PushfieldEditorData;

  // CoinItems, Grid and the four record lists go through the accessor pairs above; the other data
  // members are bound straight to their storage. A new record list needs GetRecords and SetRecords
  // instantiated with its type and its member.
  BindClass<Data>(state, "PushfieldEditorData")
      .Field<&Data::MultiCoinCount>("MultiCoinCount")
      .Field<&Data::CoinMass>("CoinMass")
      .Field<&Data::ItemMass>("ItemMass")
      .Field<&Data::Coins>("Coins")
      .Field<&Data::Items>("Items")
      .Property<&GetCoinItems, &SetCoinItems>("CoinItems", "field")
      .Field<&Data::TableMaterial>("TableMaterial")
      .Field<&Data::PusherMaterial>("PusherMaterial")
      .Field<&Data::CoinMaterial>("CoinMaterial")
      .Field<&Data::ItemMaterial>("ItemMaterial")
      .Field<&Data::PlatformsPhysicsMaterials>("PlatformsPhysicsMaterials")
      .Property<&GetGrid, &SetGrid>("Grid", "field")
      .Field<&Data::PlayerCoin>("PlayerCoin")
      .Field<&Data::Gravity>("Gravity")
      .Field<&Data::PusherStaticFriction>("PusherStaticFriction")
      .Field<&Data::PusherDynamicFriction>("PusherDynamicFriction")
      .Field<&Data::PusherBounciness>("PusherBounciness")
      .Field<&Data::PusherFrictionType>("PusherFrictionType")
      .Field<&Data::CoinStaticFriction>("CoinStaticFriction")
      .Field<&Data::CoinDynamicFriction>("CoinDynamicFriction")
      .Field<&Data::CoinBounciness>("CoinBounciness")
      .Field<&Data::CoinFrictionType>("CoinFrictionType")
      .Field<&Data::FreeCoinTime>("FreeCoinTime")
      .Field<&Data::CanThrowCoinTime>("CanThrowCoinTime")
      .Field<&Data::PusherMoveSpeed>("PusherMoveSpeed")
      .Field<&Data::CanThrowCoinCDTime>("CanThrowCoinCDTime")
      .Field<&Data::ThrowCoinIntervalTime>("ThrowCoinIntervalTime")
      .Field<&Data::TouchClickArea1BirthPositionY>("TouchClickArea1BirthPositionY")
      .Field<&Data::TouchClickArea2BirthPositionY>("TouchClickArea2BirthPositionY")
      .Field<&Data::TouchClickArea3BirthPositionY>("TouchClickArea3BirthPositionY")
      .Field<&Data::TouchClickArea4BirthPositionY>("TouchClickArea4BirthPositionY")
      .Field<&Data::PushBarBirthPositionY>("PushBarBirthPositionY")
      .Field<&Data::WallAppearTime>("WallAppearTime")
      .Field<&Data::WallDisappearTime>("WallDisappearTime")
      .Field<&Data::WallDuration>("WallDuration")
      .Field<&Data::WallMoveUpY>("WallMoveUpY")
      .Field<&Data::WallMoveDownY>("WallMoveDownY")
      .Property<&GetRecords<HammerData, &Data::HammerDatas>,
                &SetRecords<HammerData, &Data::HammerDatas>>("HammerDatas", "field")
      .Property<&GetRecords<BombData, &Data::BombDatas>, &SetRecords<BombData, &Data::BombDatas>>(
          "BombDatas", "field")
      .Property<&GetRecords<ShakeData, &Data::ShakeDatas>,
                &SetRecords<ShakeData, &Data::ShakeDatas>>("ShakeDatas", "field")
      .Property<&GetRecords<WealthGodData, &Data::WealthGodDatas>,
                &SetRecords<WealthGodData, &Data::WealthGodDatas>>("WealthGodDatas", "field")
      .Field<&Data::SelectedCurrentHammerLevel>("SelectedCurrentHammerLevel")
      .Field<&Data::SelectedCurrentBombLevel>("SelectedCurrentBombLevel")
      .Field<&Data::SelectedCurrentShakeLevel>("SelectedCurrentShakeLevel")
      .Field<&Data::SelectedCurrentWealthGodLevel>("SelectedCurrentWealthGodLevel")
      .Method<&Data::GetMassById>("GetMassById")
      .Method<&Data::GetSizeById>("GetSizeById")
      .Method<&Data::GetFreeCoinTime>("GetFreeCoinTime")
      .Method<&Data::GetCanThrowCoinTime>("GetCanThrowCoinTime")
      .Method<&Data::InitPhysics>("InitPhysics")
      .Method<&Data::UpdateF>("UpdateF")
      .Method<&Data::GetMaterial>("GetMaterial");
}

// ---- effect records ----

template <class Record>
Record NewRecord() {
  // Record{} starts a new object from the type's own defaults. It is returned by value, so the
  // script's object is separate from the stored lists.
  return Record{};
}

// Each record type gets a constructor, so scripts can build one, set its fields and put it in a
// list. SetRecords then stores the records in the order given, without looking at Id or Level.
void BindEffectRecords(engine::LuaState& state) {
  using engine::BindClass;

  // A stored hammer setting changes in three steps: read HammerDatas, edit a record of that copy,
  // assign the list back. Stopping after the second step leaves the data as it was.
  BindClass<HammerData>(state, "HammerData")
      .Constructor<&NewRecord<HammerData>>()
      .Field<&HammerData::Id>("Id")
      .Field<&HammerData::Level>("Level")
      .Field<&HammerData::HammerYForce>("HammerYForce")
      .Field<&HammerData::HammerRandomYForce>("HammerRandomYForce")
      .Field<&HammerData::HammerZForce>("HammerZForce")
      .Field<&HammerData::HammerRandomZForce>("HammerRandomZForce")
      .Field<&HammerData::HammerDelayEffectTime>("HammerDelayEffectTime")
      .Field<&HammerData::HammerDestroyTime>("HammerDestroyTime");

  BindClass<ShakeData>(state, "ShakeData")
      .Constructor<&NewRecord<ShakeData>>()
      .Field<&ShakeData::Id>("Id")
      .Field<&ShakeData::Level>("Level")
      .Field<&ShakeData::ShakePunchZ>("ShakePunchZ")
      .Field<&ShakeData::ShakePunchY>("ShakePunchY")
      .Field<&ShakeData::ShakePunchTime>("ShakePunchTime")
      .Field<&ShakeData::ShakeZForce>("ShakeZForce")
      .Field<&ShakeData::ShakeRandomZForce>("ShakeRandomZForce");

  // Goes with BombDatas. The Min and Max fields are bound as separate values, so writing one does
  // not adjust the other.
  BindClass<BombData>(state, "BombData")
      .Constructor<&NewRecord<BombData>>()
      .Field<&BombData::Id>("Id")
      .Field<&BombData::Level>("Level")
      .Field<&BombData::BombCount>("BombCount")
      .Field<&BombData::BombInterval>("BombInterval")
      .Field<&BombData::BombBirthPositionY>("BombBirthPositionY")
      .Field<&BombData::BombPrepareTimeMin>("BombPrepareTimeMin")
      .Field<&BombData::BombPrepareTimeMax>("BombPrepareTimeMax")
      .Field<&BombData::BombTime>("BombTime")
      .Field<&BombData::BombPowerMin>("BombPowerMin")
      .Field<&BombData::BombPowerMax>("BombPowerMax")
      .Field<&BombData::BombRadiusMin>("BombRadiusMin")
      .Field<&BombData::BombRadiusMax>("BombRadiusMax")
      .Field<&BombData::BombOffsetY>("BombOffsetY");

  BindClass<WealthGodData>(state, "WealthGodData")
      .Constructor<&NewRecord<WealthGodData>>()
      .Field<&WealthGodData::Id>("Id")
      .Field<&WealthGodData::Level>("Level")
      .Field<&WealthGodData::WealthGodStartSize>("WealthGodStartSize")
      .Field<&WealthGodData::WealthGodEndSize>("WealthGodEndSize")
      .Field<&WealthGodData::WealthGodChangeSizeTime>("WealthGodChangeSizeTime")
      .Field<&WealthGodData::WealthGodRandomForceXMin>("WealthGodRandomForceXMin")
      .Field<&WealthGodData::WealthGodRandomForceXMax>("WealthGodRandomForceXMax")
      .Field<&WealthGodData::WealthGodRandomForceYMin>("WealthGodRandomForceYMin")
      .Field<&WealthGodData::WealthGodRandomForceYMax>("WealthGodRandomForceYMax")
      .Field<&WealthGodData::WealthGodRandomForceZMin>("WealthGodRandomForceZMin")
      .Field<&WealthGodData::WealthGodRandomForceZMax>("WealthGodRandomForceZMax")
      .Field<&WealthGodData::WealthCount>("WealthCount")
      .Field<&WealthGodData::WealthGiftId>("WealthGiftId");
}

// ---- CoinTowerAnimation ----

// Scripts see the groups as lists of coin objects (nil for a coin that is gone); the tower
// keeps instance ids.
std::vector<std::vector<engine::SceneObject*>> GetCoinGroups(CoinTowerAnimation& tower) {
  // Sized to the tower's group count from the start, so an empty group stays in the result and
  // group numbers match on both sides.
  std::vector<std::vector<engine::SceneObject*>> groups(tower.CoinGroups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (std::size_t k = 0; k < tower.CoinGroups[g].size(); ++k) {
      // A coin that is gone is added as null and not skipped, which keeps k the same on both
      // sides: a group whose second of three coins is gone reads as coin, nil, coin.
      groups[g].push_back(tower.Coin(static_cast<int>(g), static_cast<int>(k)));
    }
  }
  return groups;
}
void SetCoinGroups(CoinTowerAnimation& tower,
                   std::vector<std::vector<engine::SceneObject*>> groups) {
  // Drops the old groups and makes one empty list per new group for the loop to fill. Given groups
  // of 3 and 0 coins, the tower ends with two groups, the second empty.
  tower.CoinGroups.assign(groups.size(), {});
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (engine::SceneObject* coin : groups[g]) {
      // Id 0 stands for no coin and keeps the places of the coins after it.
      tower.CoinGroups[g].push_back(coin != nullptr ? coin->instanceId() : 0);
    }
  }
}

void BindCoinTower(engine::LuaState& state) {
  using engine::BindClass;

  // DoAni, DoGene and DoCollapse are fields, while DoVisiable, DoAnimation and DoTowerCollapse are
  // methods: scripts assign the first three and call the others.
  BindClass<CoinTowerAnimation>(state, "CoinTowerAnimation")
      .Field<&CoinTowerAnimation::DoAni>("DoAni")
      .Field<&CoinTowerAnimation::DoGene>("DoGene")
      .Field<&CoinTowerAnimation::DoCollapse>("DoCollapse")
      .Property<&GetCoinGroups, &SetCoinGroups>("CoinGroups", "field")
      .Field<&CoinTowerAnimation::Effect>("Effect")
      .Field<&CoinTowerAnimation::CollapseBaseForce>("CollapseBaseForce")
      .Field<&CoinTowerAnimation::CollapseForce>("CollapseForce")
      .Field<&CoinTowerAnimation::CollapsePosition>("CollapsePosition")
      .Field<&CoinTowerAnimation::HasCollapsed>("HasCollapsed")
      .Method<&CoinTowerAnimation::GenerateCoinGroups>("GenerateCoinGroups")
      .Method<&CoinTowerAnimation::DoVisiable>("DoVisiable")
      .Method<&CoinTowerAnimation::DoAnimation>("DoAnimation")
      .Method<&CoinTowerAnimation::DoTowerCollapse>("DoTowerCollapse");
}

// ---- game state and bonus games ----

void BindGameState(engine::LuaState& state) {
  using Com::Zq::Pushfield::NumManager;
  using engine::BindClass;

  // Both functions are static, so scripts call them without a GameRandom object.
  BindClass<MyGame::GameRandom>(state, "MyGame.GameRandom")
      .StaticFunction<&MyGame::GameRandom::SetSeed>("SetSeed")
      .StaticFunction<&MyGame::GameRandom::NextInt>("NextInt");

  BindClass<NumManager>(state, "Com.Zq.Pushfield.NumManager")
      .Method<&NumManager::SetResult>("SetResult")
      .Method<&NumManager::StopAt>("StopAt")
      .Method<&NumManager::SetMt>("SetMt")
      .Method<&NumManager::SetToResult>("SetToResult");
}

// A handler set by a script: the function is kept inside the C++ callback, so reading the field
// back gives the script its function (nil for a handler set in C++).
struct ScriptAction {
  engine::ScriptFunction fn;
  void operator()() const { fn.Call(); }
};
// A type of its own, because the getters below recognise a handler by its stored type. It packs
// the number into a one-element argument list: a value of 12.5 calls the script function with
// 12.5.
struct ScriptFloatAction {
  engine::ScriptFunction fn;
  void operator()(float v) const { fn.Call(engine::ValueList{engine::Value(v)}); }
};

engine::ScriptFunction GetCompleteStopHandler(WheelRotator& wheel) {
  // target gives a pointer only when the stored callable is exactly a ScriptAction; an empty
  // handler or a C++ one gives null, which becomes an empty function.
  const auto* action = wheel.completeStopHandler.target<ScriptAction>();
  return action != nullptr ? action->fn : engine::ScriptFunction();
}
void SetCompleteStopHandler(WheelRotator& wheel, engine::ScriptFunction fn) {
  // Clearing first is what makes nil remove the handler. Wrapping an empty function instead would
  // leave the handler looking set, and calling it would reach a script function that is not there.
  wheel.completeStopHandler = nullptr;
  if (fn) wheel.completeStopHandler = ScriptAction{std::move(fn)};
}
engine::ScriptFunction GetCursorTickHandler(WheelRotator& wheel) {
  // Has to name the same wrapper that SetCursorTickHandler stores; asking for ScriptAction here
  // would give null even for a handler set by a script.
  const auto* action = wheel.cursorTickHandler.target<ScriptFloatAction>();
  return action != nullptr ? action->fn : engine::ScriptFunction();
}
void SetCursorTickHandler(WheelRotator& wheel, engine::ScriptFunction fn) {
  wheel.cursorTickHandler = nullptr;
  if (fn) wheel.cursorTickHandler = ScriptFloatAction{std::move(fn)};
}
bool IsRotating(WheelRotator& wheel) {
  return wheel.IsRotating();
}

// The running reel tweens: a copy of the list; a script replaces it by assigning a whole list.
std::vector<engine::TweenHandle> GetRollTweener(Slots& slots) {
  return slots.RollTweener;
}
// Roll, KillTweeners and StopRoll stop tweens through RollTweener, so the handles assigned here
// are the ones the next of those calls kills.
void SetRollTweener(Slots& slots, std::vector<engine::TweenHandle*> tweens) {
  slots.RollTweener.clear();
  for (const engine::TweenHandle* tween : tweens) {
    if (tween == nullptr) throw engine::ScriptError("a tween list cannot hold nil");
    slots.RollTweener.push_back(*tween);
  }
}

void BindMiniGames(engine::LuaState& state) {
  using engine::BindClass;

  // KillTweeners leaves the re-spin scheduled by StartRoll in place, so a script that wants the
  // idle animation to end calls StopRoll. A script's own Roll runs with the BaseTime and
  // IntervalTime last set, as it takes only the offsets.
  BindClass<Slots>(state, "Slots")
      .Method<&Slots::Roll>("Roll")
      .Method<&Slots::StartRoll>("StartRoll")
      .Method<&Slots::StopRoll>("StopRoll")
      .Method<&Slots::KillTweeners>("KillTweeners")
      .Property<&GetRollTweener, &SetRollTweener>("RollTweener", "field");

  // IsRotating is bound with a getter alone, so scripts can read it but not set it.
  BindClass<WheelRotator>(state, "WheelRotator")
      .Method<&WheelRotator::Spin>("Spin")
      .Method<&WheelRotator::StartSpin>("StartSpin")
      .Property<&IsRotating>("IsRotating")
      .Property<&GetCompleteStopHandler, &SetCompleteStopHandler>("completeStopHandler", "field")
      .Property<&GetCursorTickHandler, &SetCursorTickHandler>("cursorTickHandler", "field");

  // The numbers come from the C++ enum through the casts, so scripts that use the names follow a
  // renumbering, while bare numbers in scripts would not.
  BindClass<CardState>(state, "CardState")
      .EnumValue("Front", static_cast<int>(CardState::Front))
      .EnumValue("Back", static_cast<int>(CardState::Back));
  BindClass<CardTurnOver>(state, "CardTurnOver")
      .Method<&CardTurnOver::Init>("Init")
      .Method<&CardTurnOver::StartBack>("StartBack")
      .Method<&CardTurnOver::StartFront>("StartFront");

  // These carry calls from scripts to the card; the card's own reports go the other way, through
  // Util::CallMethod in its Update.
  BindClass<PushfieldScratchCard>(state, "PushfieldScratchCard")
      .Method<&PushfieldScratchCard::CanScratch>("CanScratch")
      .Method<&PushfieldScratchCard::Reset>("Reset")
      .Method<&PushfieldScratchCard::EnableScript>("EnableScript");

  BindClass<CurveMoveTest>(state, "CurveMoveTest").Method<&CurveMoveTest::flyCoin>("flyCoin");
}

}  // namespace

// Binds into the given state only, so each Lua state needs its own call. CoinItem, Grid and the
// effect records are registered ahead of the editor data, whose accessors pass them to and from
// scripts.
void RegisterTableBindings(engine::LuaState& state) {
  BindBodies(state);
  // The grid crosses as an opaque copy held by PushfieldEditorData's Grid field; its layout is
  // the editing tool's and has no script members.
  engine::BindClass<::Grid>(state, "Grid");
  BindEffectRecords(state);
  BindEditorData(state);
  BindCoinTower(state);
  BindGameState(state);
  BindMiniGames(state);
}
