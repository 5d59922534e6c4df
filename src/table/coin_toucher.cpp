/*
 * Turns a press into a script call through a chain of filters, each of which ends the frame's
 * work: button, UI, camera ray, layer, hit and tag. The cheap input checks come first, so a ray is
 * cast only for a press that reached the table.
 */
#include "table/coin_toucher.h"

#include "platform/input/input.h"
#include "platform/input/ui_event_system.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_body.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/raycast_hit.h"
#include "table/script_host_lookup.h"

namespace Com::Zq::Pushfield {

namespace {

constexpr std::string_view kTouchArea = "TouchClickArea";

}  // namespace

void CoinToucher::Start() {
  if (LuaManager == nullptr) LuaManager = FindScriptHost(engine());
}

bool CoinToucher::PointerOverUi() const {
  auto& ui = engine().Service<engine::UiEventSystem>();
  if (engine::IsMobile(engine().application().platform())) {
    return ui.IsPointerOverUi(engine().Service<engine::Input>().GetTouch(0).fingerId);
  }
  return ui.IsPointerOverUi();
}

void CoinToucher::Update() {
  auto& input = engine().Service<engine::Input>();
  // True only in the frame the button goes down, so holding it does not repeat the call.
  if (!input.GetButtonDown("Fire1")) return;
  if (PointerOverUi()) return;

  const std::optional<engine::Ray> ray = input.MainCameraRay(input.mousePosition());
  if (!ray) return;
  const int layer = engine().NameToLayer(kTouchArea);
  if (layer < 0) return;  // no such layer: nothing can be hit on it
  // The layer index becomes a one-bit mask: index 8 gives 256. A negative index must not get this
  // far, as shifting by it is undefined.
  const std::optional<engine::RaycastHit> hit =
      engine().Service<engine::PhysicsWorld>().Raycast(*ray, kTouchDistance, 1 << layer);
  if (!hit || hit->collider == nullptr) return;
  // The layer alone is not enough; the object hit must carry the tag too.
  if (!hit->collider->sceneObject().CompareTag(kTouchArea)) return;
  if (LuaManager != nullptr) LuaManager->CallFunctionWithHit("CoinTouch", *hit);
}

}  // namespace Com::Zq::Pushfield
