/*
 * Gives Lua scripts access to the timer service, the rolling counters and the sorting-order
 * components, and calls separate registrars for the tween helpers and the scrolling lists.
 * RegisterUiBindings drives it all through one LuaState. Members that fit the binder are bound
 * directly; adapters cover the rest, wrapping a script function as a timer callback and turning
 * public data members into properties. Both counters go through one template, so a member added
 * there must exist in each of them.
 */
#include "ui/ui_bindings.h"

#include <any>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/core/engine.h"
#include "platform/script/class_binder.h"
#include "platform/script/lua_state.h"
#include "platform/script/script_function.h"
#include "ui/roll_num.h"
#include "ui/rolling_number.h"
#include "ui/sorting_order_base.h"
#include "ui/sorting_order_offset.h"
#include "ui/timer_tools.h"
#include "ui/ui_bindings_scrolling_lists.h"
#include "ui/ui_bindings_tween_helpers.h"

namespace {

using Com::Zq::Utils::LuaFunction;
using Com::Zq::Utils::TimerTools;

// The script form of AddAction: the Lua function is called with `param` each time the action
// runs. It is held by the action and released with it (when it is removed, deleted by
// RemoveAllLuaTimer or done), so a released function is never called.
int AddAction(TimerTools& timers, engine::ScriptFunction func, float time, bool isCylce,
              std::optional<std::string> flag, bool isFixedUpdate, engine::Value param) {
  // A func that tests false leaves callback.call unset, and the action is still passed on to the
  // timer service.
  LuaFunction callback;
  if (func) {
    callback.call = [func = std::move(func)](const std::any& value) {
      // The pointer form of any_cast gives null on a type mismatch instead of throwing. It must
      // name engine::Value exactly, the type AddAction wraps below; any other payload reaches the
      // script as a default Value.
      const auto* v = std::any_cast<engine::Value>(&value);
      func.Call(engine::ValueList{v != nullptr ? *v : engine::Value()});
    };
  }
  // A flag the script leaves out becomes the empty string.
  return timers.AddAction(std::move(callback), time, isCylce, flag.value_or(std::string()),
                          isFixedUpdate, std::any(std::move(param)));
}

// Scene settings of the rolling counters: plain members in C++, properties for scripts.
template <class C, auto M>
auto GetSetting(C& counter) {
  // The auto return type drops references, so the getter yields a copy and not a reference into
  // the counter.
  return counter.*M;
}
// The member access expression has a reference type, such as float&; stripping the reference makes
// the setter take a plain float by value.
template <class C, auto M>
void SetSetting(C& counter, std::remove_reference_t<decltype(std::declval<C&>().*M)> value) {
  // A plain store that runs no counter method, unlike a write to text, which goes through SetText.
  counter.*M = value;
}

template <class C>
engine::ClassBinder<C> BindRollCounter(engine::LuaState& state, std::string_view name) {
  auto counter = engine::BindClass<C>(state, name);
  // The template keyword is needed because the binder's type depends on C; without it the < would
  // parse as a comparison.
  counter.template Method<&C::SetValue>("SetValue")
      .template Method<&C::GetValue>("GetValue")
      .template Method<&C::GetCurrentValue>("GetCurrentValue")
      .template Method<&C::RollByTime>("RollByTime")
      .template Method<&C::RollBySpeed>("RollBySpeed")
      .template Method<&C::RollByTimeAcc>("RollByTimeAcc")
      .template Method<&C::Stop>("Stop")
      .template Method<&C::StopToEnd>("StopToEnd")
      .template Method<&C::StopToEndWithoutCallback>("StopToEndWithoutCallback")
      .template Method<&C::IsRolling>("IsRolling")
      .template Method<&C::SetCallbackOnChange>("SetCallbackOnChange")
      .template Method<&C::SetSeparator>("SetSeparator")
      .template Method<&C::SetColor>("SetColor")
      .template Method<&C::GetColor>("GetColor")
      .template Method<&C::SetDisableState>("SetDisableState")
      .template Method<&C::SetEnableState>("SetEnableState")
      .template Property<&GetSetting<C, &C::autoScale>, &SetSetting<C, &C::autoScale>>("autoScale")
      .template Property<&GetSetting<C, &C::maxLengthLarge>, &SetSetting<C, &C::maxLengthLarge>>(
          "maxLengthLarge")
      .template Property<&GetSetting<C, &C::scaleSmall>, &SetSetting<C, &C::scaleSmall>>(
          "scaleSmall")
      .template Property<&GetSetting<C, &C::scaleLarge>, &SetSetting<C, &C::scaleLarge>>(
          "scaleLarge")
      .template Property<&GetSetting<C, &C::thousandComma>, &SetSetting<C, &C::thousandComma>>(
          "thousandComma")
      .template Property<&C::text, &C::SetText>("text");
  // Returned so that the caller can go on chaining members that one counter has and the other
  // lacks.
  return counter;
}

}  // namespace

void RegisterUiBindings(engine::LuaState& state) {
  using engine::BindClass;

  BindClass<TimerTools>(state, "Com.Zq.Utils.TimerTools")
      .StaticProperty<&TimerTools::Instance>("Instance")
      .Method<&TimerTools::InitTimerTools>("InitTimerTools")
      .Extension<&AddAction>("AddAction")
      .Method<&TimerTools::RemoveAction>("RemoveAction")
      .Method<&TimerTools::RemoveAllLuaTimer>("RemoveAllLuaTimer");

  // Direction, AniHelper, AnimHelper and Com.Zq.Utils.ValueTweenHelper.
  RegisterUiTweenHelperBindings(state);

  BindRollCounter<RollNum>(state, "RollNum");
  // CurrentValue extends the shared set here because it is bound for RollingNumber alone.
  BindRollCounter<RollingNumber>(state, "RollingNumber")
      .Property<&RollingNumber::CurrentValue, &RollingNumber::SetCurrentValue>("CurrentValue");

  BindClass<SortingOrderBase>(state, "SortingOrderBase")
      .Method<&SortingOrderBase::OffsetOrder>("OffsetOrder")
      .Method<&SortingOrderBase::SetOrder>("SetOrder")
      .Method<&SortingOrderBase::SetOrderRelative>("SetOrderRelative");
  // This adds the operation; the offset it belongs with is described as a scene field in
  // ui_toolkit_classes.cpp.
  BindClass<SortingOrderOffset>(state, "SortingOrderOffset")
      .Method<&SortingOrderOffset::ModifySortingOrder>("ModifySortingOrder");
  // Axis, PointerEventData and the scrolling lists.
  RegisterUiScrollingListBindings(state);
}
