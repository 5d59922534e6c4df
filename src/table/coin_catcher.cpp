/*
 * Links a catch zone to the scripts along two paths that share the remembered coin id. A trigger
 * entry stores the id and reports the coin at once, while Update works through the queued spins
 * one at a time. For a spin it asks the scripts for a result, switches the lights on and hands the
 * text to FinishSpin. isRuning is the gate between the two: Update closes it and FinishSpin
 * reopens it after the wait.
 */
#include "table/coin_catcher.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "platform/physics/collider.h"
#include "platform/render/animator.h"
#include "table/coin_item.h"
#include "table/script_host_lookup.h"

namespace Com::Zq::Pushfield {

namespace {

engine::Animator* AnimatorTagged(engine::Engine& engine, std::string_view tag) {
  engine::SceneObject* object = engine.FindWithTag(tag);
  return object != nullptr ? object->GetComponent<engine::Animator>() : nullptr;
}

engine::Component* SlotDisplay(engine::Engine& engine) {
  engine::SceneObject* object = engine.FindWithTag("Slots");
  if (object == nullptr) return nullptr;
  for (const auto& component : object->components()) {
    const std::string name = component->typeName();
    // The leading dot in the suffix keeps a name such as "BigSlots" from matching, while
    // "Game.Slots" does.
    if (name == "Slots" || name.ends_with(".Slots")) return component.get();
  }
  return nullptr;
}

// The text of a script result: texts as they are, whole numbers in decimal, other numbers in
// their shortest exact form, booleans as "True" / "False"; anything else is empty.
std::string ResultText(const std::optional<engine::ValueList>& results) {
  if (!results || results->empty()) return {};
  const engine::Value& first = results->front();
  if (const auto* text = first.get_if<std::string>()) return *text;
  if (const auto* whole = first.get_if<std::int64_t>()) return std::to_string(*whole);
  if (const auto* number = first.get_if<double>()) {
    // The shortest form of a double takes at most 24 characters, so 32 bytes are enough and the
    // error code needs no check.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, *number).ptr;
    return std::string(buffer, end);
  }
  if (const auto* flag = first.get_if<bool>()) return *flag ? "True" : "False";
  return {};
}

}  // namespace

CoinItem* CoinCatcher::coinItem() const {
  if (coinItemId_ == 0) return nullptr;
  auto* coin = dynamic_cast<CoinItem*>(engine().ComponentById(coinItemId_));
  // The cast also yields null when the id belongs to a component of another type.
  return coin != nullptr && !coin->destroyed() ? coin : nullptr;
}

void CoinCatcher::Awake() {
  // A tag without an object or animator leaves its field null, and SetLights skips it.
  anim = AnimatorTagged(engine(), "Jackpot");
  aniXX = AnimatorTagged(engine(), "xx");
  aniXXA = AnimatorTagged(engine(), "xxA");
  aniDeng = AnimatorTagged(engine(), "zhuanji");
  aniPoint = AnimatorTagged(engine(), "potlight");
  amiSlotsPoint = AnimatorTagged(engine(), "shoujicaocatch");
  aniEdgeL = AnimatorTagged(engine(), "edgeL");
  aniEdgeR = AnimatorTagged(engine(), "edgeR");
}

void CoinCatcher::Start() {
  if (LuaManager == nullptr) LuaManager = FindScriptHost(engine());
  if (roll == nullptr) roll = SlotDisplay(engine());
}

void CoinCatcher::OnTriggerEnter(engine::Collider& other) {
  auto* coin = other.sceneObject().GetComponent<CoinItem>();
  // Overwritten on every entry, so a body without a CoinItem clears the coin that a later spin
  // would have been given.
  coinItemId_ = coin != nullptr ? coin->instanceId() : 0;
  if (coin == nullptr) return;
  // Set before the script calls, so that they can already read the zone's name from the coin.
  coin->Catcher = sceneObject().name();
  if (LuaManager == nullptr) return;
  if (sceneObject().name() == "ShouJiCaoCatcher") LuaManager->CallFunction("RollSlots", {});
  LuaManager->CallFunction("CoinCatch", {engine::Value(static_cast<engine::Component*>(coin))});
}

void CoinCatcher::Update() {
  if (slotsCount <= 0 || isRuning) return;
  // Time grows only while a spin waits and none plays. Two spins queued at 0 s start at about 1.0
  // s and, after the first ends at 4.5 s, at about 5.5 s.
  time += static_cast<float>(engine().time().deltaTime());
  if (time < kSpinDelay) return;

  isRuning = true;
  std::string effect;
  // Without a script host the spin still plays its lights and leaves the queue, with an empty
  // result.
  if (LuaManager != nullptr) {
    effect = ResultText(LuaManager->CallFunction(
        "SlotMachineTurns",
        {engine::Value(roll), engine::Value(static_cast<engine::Component*>(coinItem()))}));
  }
  SetLights(true);
  StartRoutine(FinishSpin(std::move(effect)));
  time = 0.0f;
}

// The text is taken by value so that the coroutine frame owns it; Update's local is gone by the
// time the wait ends.
engine::Routine CoinCatcher::FinishSpin(std::string effect) {
  co_await engine::WaitForSeconds{kSpinLength};
  SetLights(false);
  if (LuaManager != nullptr) LuaManager->CallFunction("PlaySlotsEffect", {engine::Value(effect)});
  isRuning = false;
  // Counted down only at the end, so slotsCount includes the spin being played.
  --slotsCount;
}

void CoinCatcher::SetLights(bool on) {
  for (engine::Animator* animator : {anim, aniXX, aniXXA, aniDeng, aniPoint, aniEdgeL, aniEdgeR}) {
    if (animator != nullptr) animator->SetBool("isStart", on);
  }
  if (amiSlotsPoint != nullptr) amiSlotsPoint->SetBool("isPlay", on);
}

}  // namespace Com::Zq::Pushfield
