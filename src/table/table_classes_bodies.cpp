/*
 * Registers the coin table's bodies and zones under fixed names and ties each listed field name to
 * a member. Every Describe call starts one class entry with the base "Component", and the chained
 * calls add fields to it. NotCopied applies to the field named just before it, so its position in
 * a chain matters. The strings are what scene data and scripts use: a member can be renamed in
 * C++, but its string has to stay.
 */
#include "platform/core/class_builder.h"
#include "platform/render/animator.h"
#include "script/lua_manager.h"
#include "table/coin_catcher.h"
#include "table/coin_item.h"
#include "table/coin_toucher.h"
#include "table/coin_trigger.h"
#include "table/destroy_garbage.h"
#include "table/garbage_catcher.h"
#include "table/pusher_move.h"
#include "table/pushfield.h"
#include "table/pushfield_helper.h"
#include "table/shoujicao_move.h"
#include "table/table_classes.h"

// Classes of the Com.Zq.Pushfield namespace are described under their dotted names, the
// others under their plain names. Run-time state is left out of template copies.
void RegisterTableBodyClasses(engine::ClassRegistry& registry) {
  using namespace Com::Zq::Pushfield;

  // PusherMove and DestroyGarbage list no fields; their entries only make the components known by
  // name.
  engine::Describe<PusherMove>(registry, "PusherMove", "Component");
  engine::Describe<DestroyGarbage>(registry, "DestroyGarbage", "Component");
  // The field strings follow the members' spelling exactly, with LeftGo beside RightGO, so scene
  // data has to use the same letter case.
  engine::Describe<shoujicaoMove>(registry, "shoujicaoMove", "Component")
      .Field("state", &shoujicaoMove::state)
      .Field("LeftGo", &shoujicaoMove::LeftGo)
      .Field("RightGO", &shoujicaoMove::RightGO)
      .Field("speed", &shoujicaoMove::speed);

  // Only TimerActions is held back here, so a copied coin does not take over the TimerActions of
  // its source.
  engine::Describe<CoinItem>(registry, "Com.Zq.Pushfield.CoinItem", "Component")
      .Field("Id", &CoinItem::Id)
      .Field("IdentityId", &CoinItem::IdentityId)
      .Field("Go", &CoinItem::Go)
      .Field("Ratio", &CoinItem::Ratio)
      .Field("TimerActions", &CoinItem::TimerActions)
      .NotCopied()
      .Field("Catcher", &CoinItem::Catcher)
      .Field("Mass", &CoinItem::Mass)
      .Field("Size", &CoinItem::Size)
      .Field("Height", &CoinItem::Height)
      .Field("LuaManager", &CoinItem::LuaManager)
      .Field("onPlatform", &CoinItem::onPlatform);
  engine::Describe<CoinToucher>(registry, "Com.Zq.Pushfield.CoinToucher", "Component")
      .Field("LuaManager", &CoinToucher::LuaManager);
  engine::Describe<CoinTrigger>(registry, "Com.Zq.Pushfield.CoinTrigger", "Component")
      .Field("EnterFunctionName", &CoinTrigger::EnterFunctionName)
      .Field("TriggerTag", &CoinTrigger::TriggerTag);
  // Three fields are held back: slotsCount, isRuning and time. A copied catcher starts those from
  // its own defaults, while roll and the ani fields come from the source.
  engine::Describe<CoinCatcher>(registry, "Com.Zq.Pushfield.CoinCatcher", "Component")
      .Field("roll", &CoinCatcher::roll)
      .Field("LuaManager", &CoinCatcher::LuaManager)
      .Field("slotsCount", &CoinCatcher::slotsCount)
      .NotCopied()
      .Field("isRuning", &CoinCatcher::isRuning)
      .NotCopied()
      .Field("time", &CoinCatcher::time)
      .NotCopied()
      .Field("anim", &CoinCatcher::anim)
      .Field("aniXX", &CoinCatcher::aniXX)
      .Field("aniXXA", &CoinCatcher::aniXXA)
      .Field("aniDeng", &CoinCatcher::aniDeng)
      .Field("aniPoint", &CoinCatcher::aniPoint)
      .Field("amiSlotsPoint", &CoinCatcher::amiSlotsPoint)
      .Field("aniEdgeL", &CoinCatcher::aniEdgeL)
      .Field("aniEdgeR", &CoinCatcher::aniEdgeR);
  engine::Describe<GarbageCatcher>(registry, "Com.Zq.Pushfield.GarbageCatcher", "Component")
      .Field("LuaManager", &GarbageCatcher::LuaManager);
  engine::Describe<Pushfield>(registry, "Com.Zq.Pushfield.Pushfield", "Component")
      .Field("name", &Pushfield::name);
  engine::Describe<PushfieldHelper>(registry, "Com.Zq.Pushfield.PushfieldHelper", "Component")
      .Field("coinDataPath", &PushfieldHelper::coinDataPath)
      .Field("playerDataPath", &PushfieldHelper::playerDataPath)
      .Field("dataRoot", &PushfieldHelper::dataRoot);
}
