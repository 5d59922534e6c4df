/*
 * Passes caught coins to the scripts; the coin itself is neither changed nor destroyed here.
 */
#include "table/garbage_catcher.h"

#include "platform/physics/collider.h"
#include "table/coin_item.h"
#include "table/script_host_lookup.h"

namespace Com::Zq::Pushfield {

void GarbageCatcher::Start() {
  if (LuaManager == nullptr) LuaManager = FindScriptHost(engine());
}

void GarbageCatcher::OnTriggerEnter(engine::Collider& other) {
  auto* coin = other.sceneObject().GetComponent<CoinItem>();
  // Without a script host the entry is dropped, not kept for later, as the host is looked up only
  // in Start.
  if (coin == nullptr || LuaManager == nullptr) return;
  LuaManager->CallFunction("CatchGarbage", {engine::Value(static_cast<engine::Component*>(coin))});
}

}  // namespace Com::Zq::Pushfield
