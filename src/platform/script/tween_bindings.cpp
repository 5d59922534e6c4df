/*
 * Exposes tween handles, ease curves and loop modes to Lua. Registration binds the two enums and
 * the handle's members; the free functions before it adapt the settings whose script arguments
 * need conversion. Ease and loop arguments arrive as a generic Value and may be a name or a
 * number, and anything else raises a ScriptError that quotes the value. Lua callbacks are wrapped
 * in std::function, so the tween code sees no script types.
 */
#include "platform/script/tween_bindings.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/meta/value.h"
#include "platform/script/class_binder.h"
#include "platform/script/lua_state.h"
#include "platform/script/script_error.h"
#include "platform/script/script_function.h"
#include "platform/tween/ease.h"

namespace engine {
namespace {

struct EaseName {
  const char* name;
  Ease ease;
};

// The script names of the curves, in the order of engine::Ease (their numbers).
constexpr std::array<EaseName, 31> kEases = {{
    {"Linear", Ease::Linear},           {"InSine", Ease::InSine},
    {"OutSine", Ease::OutSine},         {"InOutSine", Ease::InOutSine},
    {"InQuad", Ease::InQuad},           {"OutQuad", Ease::OutQuad},
    {"InOutQuad", Ease::InOutQuad},     {"InCubic", Ease::InCubic},
    {"OutCubic", Ease::OutCubic},       {"InOutCubic", Ease::InOutCubic},
    {"InQuart", Ease::InQuart},         {"OutQuart", Ease::OutQuart},
    {"InOutQuart", Ease::InOutQuart},   {"InQuint", Ease::InQuint},
    {"OutQuint", Ease::OutQuint},       {"InOutQuint", Ease::InOutQuint},
    {"InExpo", Ease::InExpo},           {"OutExpo", Ease::OutExpo},
    {"InOutExpo", Ease::InOutExpo},     {"InCirc", Ease::InCirc},
    {"OutCirc", Ease::OutCirc},         {"InOutCirc", Ease::InOutCirc},
    {"InBack", Ease::InBack},           {"OutBack", Ease::OutBack},
    {"InOutBack", Ease::InOutBack},     {"InElastic", Ease::InElastic},
    {"OutElastic", Ease::OutElastic},   {"InOutElastic", Ease::InOutElastic},
    {"InBounce", Ease::InBounce},       {"OutBounce", Ease::OutBounce},
    {"InOutBounce", Ease::InOutBounce},
}};
// EaseOf uses an ease's number as an index into this table. The assertion ties the table's length
// to the last curve's number but does not check the order of the rows, so a new curve must go in
// the same position in both.
static_assert(static_cast<int>(Ease::InOutBounce) + 1 == static_cast<int>(kEases.size()),
              "every curve has a script name");

// A whole number held by a script value (a Lua number with no fraction), or false.
bool WholeNumber(const Value& v, std::int64_t& out) {
  if (const auto* i = v.get_if<std::int64_t>()) {
    out = *i;
    return true;
  }
  // 3.0 gives 3, while 2.5 differs from its floor and is refused. NaN is refused too, since it
  // never equals itself.
  if (const auto* d = v.get_if<double>(); d && std::floor(*d) == *d) {
    out = static_cast<std::int64_t>(*d);
    return true;
  }
  return false;
}

// Text for error messages. Strings are quoted, so the string "3" can be told from the number 3;
// values other than strings and numbers show only their type name.
std::string Describe(const Value& v) {
  if (const auto* s = v.get_if<std::string>()) return fmt::format("\"{}\"", *s);
  if (const auto* i = v.get_if<std::int64_t>()) return std::to_string(*i);
  if (const auto* d = v.get_if<double>()) return fmt::format("{}", *d);
  return std::string(ValueTypeName(v.type()));
}

// Names must match exactly, including case. A string is not tried as a number, so "3" fails where
// 3 is accepted.
Ease EaseOf(const Value& v) {
  if (const auto* s = v.get_if<std::string>()) {
    for (const EaseName& e : kEases) {
      if (*s == e.name) return e.ease;
    }
  } else if (std::int64_t n = 0; WholeNumber(v, n)) {
    // The range is checked before indexing: with 31 curves, 0 to 30 select a row, and -1 or 31
    // falls through to the error.
    if (n >= 0 && n < static_cast<std::int64_t>(kEases.size())) return kEases[n].ease;
  }
  throw ScriptError(
      fmt::format("Tween:SetEase: {} is not an ease (use an Ease value or name)", Describe(v)));
}

LoopMode LoopModeOf(const Value& v) {
  // A None value means Restart; an unknown name or number is an error rather than a fallback.
  if (v.type() == ValueType::None) return LoopMode::Restart;
  if (const auto* s = v.get_if<std::string>()) {
    if (*s == "Restart") return LoopMode::Restart;
    if (*s == "Yoyo") return LoopMode::Yoyo;
  } else if (std::int64_t n = 0; WholeNumber(v, n)) {
    // Numbers are compared with the known modes instead of being cast, so an unknown one cannot
    // become an invalid LoopMode.
    if (n == static_cast<int>(LoopMode::Restart)) return LoopMode::Restart;
    if (n == static_cast<int>(LoopMode::Yoyo)) return LoopMode::Yoyo;
  }
  throw ScriptError(
      fmt::format("Tween:SetLoops: {} is not a loop mode (use LoopMode.Restart or LoopMode.Yoyo)",
                  Describe(v)));
}

// The settings answer a copy of the handle (a new userdata for the same tween), so scripts chain
// them without holding a reference into another userdata.
TweenHandle SetEase(TweenHandle& tween, const Value& ease) {
  // The conversion runs first, so a bad ease throws before the tween is changed.
  return tween.SetEase(EaseOf(ease));
}
TweenHandle SetDelay(TweenHandle& tween, float seconds) {
  return tween.SetDelay(seconds);
}
TweenHandle SetLoops(TweenHandle& tween, int loops, const Value& mode) {
  return tween.SetLoops(loops, LoopModeOf(mode));
}

std::function<void()> Callback(ScriptFunction fn) {
  // An empty or released function becomes an empty std::function, not a wrapper that does nothing
  // when called.
  if (!fn) return {};
  // The closure owns a ScriptFunction handle, which keeps the Lua reference for as long as the
  // callback is stored, unless another copy releases it. Call's result is dropped: a Lua error is
  // logged there and does not reach the tween.
  return [fn = std::move(fn)] { fn.Call(); };
}
TweenHandle OnComplete(TweenHandle& tween, ScriptFunction fn) {
  return tween.OnComplete(Callback(std::move(fn)));
}
TweenHandle OnStep(TweenHandle& tween, ScriptFunction fn) {
  return tween.OnStep(Callback(std::move(fn)));
}

}  // namespace

void RegisterTweenBindings(LuaState& state) {
  auto ease = BindClass<Ease>(state, "Ease");
  // Registers each curve under its enum number, the same number EaseOf later takes as an index.
  for (const EaseName& e : kEases) ease.EnumValue(e.name, static_cast<int>(e.ease));

  BindClass<LoopMode>(state, "LoopMode")
      .EnumValue("Restart", static_cast<int>(LoopMode::Restart))
      .EnumValue("Yoyo", static_cast<int>(LoopMode::Yoyo));

  // Members that need no conversion are bound directly; the Extension entries go through the free
  // functions above, which take the handle as their first parameter.
  BindClass<TweenHandle>(state, "Tween")
      .Method<&TweenHandle::Kill>("Kill")
      .Method<&TweenHandle::Complete>("Complete")
      .Method<&TweenHandle::Flip>("Flip")
      .Method<&TweenHandle::PlayBackwards>("PlayBackwards")
      .Method<&TweenHandle::PlayForwards>("PlayForwards")
      .Method<&TweenHandle::Pause>("Pause")
      .Method<&TweenHandle::Play>("Play")
      .Method<&TweenHandle::Restart>("Restart")
      .Method<&TweenHandle::IsActive>("IsActive")
      .Method<&TweenHandle::IsPlaying>("IsPlaying")
      .Method<&TweenHandle::IsBackwards>("IsBackwards")
      .Extension<&SetEase>("SetEase")
      .Extension<&SetDelay>("SetDelay")
      .Extension<&SetLoops>("SetLoops")
      .Extension<&OnComplete>("OnComplete")
      .Extension<&OnStep>("OnStep")
      .Property<&TweenHandle::elapsed>("elapsed")
      .Property<&TweenHandle::duration>("duration");
}

}  // namespace engine
