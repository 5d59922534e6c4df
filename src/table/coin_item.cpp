/*
 * Reports a dropped coin's first touch of the machine or a touch area to the scripts, with
 * onPlatform as the switch that keeps resting coins silent.
 */
#include "table/coin_item.h"

#include "platform/physics/collision.h"
#include "table/script_host_lookup.h"

namespace Com::Zq::Pushfield {

void CoinItem::Start() {
  if (LuaManager == nullptr) LuaManager = FindScriptHost(engine());
}

void CoinItem::OnCollisionEnter(const engine::Collision& contact) {
  if (LuaManager == nullptr) LuaManager = FindScriptHost(engine());
  // onPlatform is only read here, so a coin goes on reporting new contacts until scripts set it
  // again.
  if (contact.sceneObject == nullptr || onPlatform) return;
  if (!contact.sceneObject->CompareTag("Machine") &&
      !contact.sceneObject->CompareTag("TouchClickArea")) {
    return;
  }
  if (LuaManager != nullptr)
    LuaManager->CallFunction("DropCoinHit", {engine::Value(static_cast<engine::Component*>(this))});
}

}  // namespace Com::Zq::Pushfield
