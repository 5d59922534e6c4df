/*
 * Forwards matching trigger entries to a script function whose name is configurable. The tag and
 * name are checked on each entry, so changes made to either field at run time take effect, while
 * the script host is looked up once in Start.
 */
#include "table/coin_trigger.h"

#define ENGINE_LOG_DOMAIN "table"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/physics/collider.h"
#include "table/script_host_lookup.h"

namespace Com::Zq::Pushfield {

namespace {

bool IsIdentifierChar(char c) {
  // Explicit ranges keep the test independent of the locale.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool CoinTrigger::IsPlainFunctionName(std::string_view name) {
  // The empty case needs its own test, because all_of is true for an empty range. "CoinEnterAreaA"
  // passes and "2Coins" fails here.
  if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
  return std::all_of(name.begin(), name.end(), IsIdentifierChar);
}

void CoinTrigger::Start() {
  luaManager_ = FindScriptHost(engine());
}

void CoinTrigger::OnTriggerEnter(engine::Collider& other) {
  if (!other.sceneObject().CompareTag(TriggerTag) || EnterFunctionName.empty()) return;
  if (!IsPlainFunctionName(EnterFunctionName)) {
    // The flag belongs to the component, so each volume logs one refusal, even if its name later
    // changes to another refused one.
    if (!refusedLogged_) {
      refusedLogged_ = true;
      ENGINE_LOG_ERROR(engine().log(), "CoinTrigger: refused function name '{}' on {}",
                       EnterFunctionName, sceneObject().path());
    }
    return;
  }
  if (luaManager_ == nullptr) return;
  luaManager_->CallFunction(EnterFunctionName,
                            {engine::Value(static_cast<engine::Component*>(&other))});
}

}  // namespace Com::Zq::Pushfield
