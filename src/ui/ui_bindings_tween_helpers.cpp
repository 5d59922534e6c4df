// The tween helpers as scripts call them. Each operation is bound under its script name with the
// argument order of the C++ helper; the adapters here turn Lua values into what the helpers take:
//
// - A Lua table handed to a number tween becomes a TableCell over its element 1 (raw reads and
//   writes, so no script metamethod runs inside a tween step). The cell keeps the table alive
//   for as long as its tween lives and does nothing once the Lua state has closed. nil gives an
//   empty cell, which the helper refuses as a missing table.
// - A Lua array of materials becomes the helpers' material list; an element that is not a
//   material becomes a null entry, which the helper refuses naming its position.
// - Lua functions become the std::function callbacks; ValueTweenHelper.To reads the getter's
//   first result as a number.
// - Direction values are typed (userdata of the class Direction, not plain numbers), because
//   AniHelper.AniDOScale tells its one-axis forms (go, move, t, direction[, cb]) from its x/z
//   forms (go, x, z, t[, cb]) by the fourth argument: a Direction there selects the one-axis
//   form. Direction(n) turns any integer into a Direction; one other than 0, 1, 2 names no axis
//   and the scale then starts nothing.
//
// Errors the helpers throw (a missing object, widget, table or required function) reach the
// calling script as Lua errors with the helper's message; wrong argument kinds are refused by
// the binding layer with the member's name.

#include "ui/ui_bindings_tween_helpers.h"

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/render/material.h"
#include "platform/render/sprite_renderer.h"
#include "platform/script/class_binder.h"
#include "platform/script/lua_api.h"
#include "platform/script/lua_state.h"
#include "platform/script/script_function.h"
#include "platform/script/tween_bindings.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "ui/ani_helper.h"
#include "ui/anim_helper.h"
#include "ui/direction.h"
#include "ui/table_cell.h"
#include "ui/value_tween_helper.h"

namespace {

// A Direction as scripts hold it: Direction.x, Direction.y, Direction.z or Direction(n).
struct ScriptDirection {
  Direction value = Direction::x;
};

ScriptDirection MakeDirection(int value) {
  return ScriptDirection{static_cast<Direction>(value)};
}

// The three named values; static, so the class table can hand out borrowed userdata for them.
const ScriptDirection kDirectionX{Direction::x};
const ScriptDirection kDirectionY{Direction::y};
const ScriptDirection kDirectionZ{Direction::z};

// A reference to a Lua table held from C++: element 1 is read and written raw. Safe to keep past
// the Lua state: once it has closed, reads give nil and writes do nothing.
class LuaTableRef {
 public:
  LuaTableRef(lua_State* L, int idx) : state_(engine::LuaState::From(L)) {
    alive_ = state_->aliveToken();
    lua_pushvalue(L, idx);
    ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  ~LuaTableRef() {
    if (lua_State* L = Live()) luaL_unref(L, LUA_REGISTRYINDEX, ref_);
  }
  LuaTableRef(const LuaTableRef&) = delete;
  LuaTableRef& operator=(const LuaTableRef&) = delete;

  engine::Value ReadFirst() const {
    lua_State* L = Live();
    if (!L) return engine::Value();
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
    lua_rawgeti(L, -1, 1);
    engine::Value v = engine::ToValue(L, -1);
    lua_pop(L, 2);
    return v;
  }
  void WriteFirst(double value) const {
    lua_State* L = Live();
    if (!L) return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
    lua_pushnumber(L, value);
    lua_rawseti(L, -2, 1);
    lua_pop(L, 1);
  }

 private:
  lua_State* Live() const {
    std::shared_ptr<bool> alive = alive_.lock();
    return alive && *alive ? state_->L() : nullptr;
  }

  engine::LuaState* state_;
  std::weak_ptr<bool> alive_;
  int ref_ = LUA_NOREF;
};

// A Lua array of tween handles (AniHelper.AniDOKillTable).
struct TweenList {
  std::vector<engine::TweenHandle> tweens;
};

}  // namespace

template <>
struct engine::IsScriptClass<ScriptDirection> : std::true_type {};

// Element 1 of a Lua table as a number tween's value cell; nil is a missing table.
template <>
struct engine::LuaType<TableCell> {
  static constexpr const char* kind = "table";
  static bool Is(lua_State* L, int i) { return lua_istable(L, i); }
  static TableCell Get(lua_State* L, int i, bool& ok) {
    if (lua_isnoneornil(L, i)) {
      ok = true;
      return TableCell{};
    }
    ok = lua_istable(L, i);
    if (!ok) return TableCell{};
    auto table = std::make_shared<LuaTableRef>(L, i);
    return TableCell{[table] { return table->ReadFirst(); },
                     [table](double v) { table->WriteFirst(v); }};
  }
};

template <>
struct engine::LuaType<TweenList> {
  static constexpr const char* kind = "array of Tween handles";
  static bool Is(lua_State* L, int i) { return lua_istable(L, i); }
  static TweenList Get(lua_State* L, int i, bool& ok) {
    TweenList out;
    auto handles = LuaType<std::vector<engine::TweenHandle*>>::Get(L, i, ok);
    for (engine::TweenHandle* h : handles) {
      if (h != nullptr) out.tweens.push_back(*h);
    }
    return out;
  }
};

namespace {

using engine::SceneObject;
using engine::TweenHandle;
using Callback = AniHelper::Callback;

// The materials of a Lua array, in order; an element that is not a material stays a null entry
// for the helper to refuse.
AniHelper::Materials MaterialsOf(const std::vector<engine::Value>& list) {
  AniHelper::Materials out;
  out.reserve(list.size());
  for (const engine::Value& v : list) {
    const auto* asset = v.get_if<std::shared_ptr<engine::Asset>>();
    out.push_back(asset ? std::dynamic_pointer_cast<engine::Material>(*asset) : nullptr);
  }
  return out;
}

std::vector<TweenHandle> AniDoMatAlphaYoyo(engine::Engine& engine,
                                           const std::vector<engine::Value>& materials,
                                           float time) {
  return AniHelper::AniDoMatAlphaYoyo(engine, MaterialsOf(materials), time);
}
void SetMatAlpha(const std::vector<engine::Value>& materials, int percent) {
  AniHelper::SetMatAlpha(MaterialsOf(materials), percent);
}
std::vector<TweenHandle> AniDoMatAlpha(engine::Engine& engine,
                                       const std::vector<engine::Value>& materials, int percent,
                                       float time) {
  return AniHelper::AniDoMatAlpha(engine, MaterialsOf(materials), percent, time);
}

// nil (a handle a script never got) does nothing, like an ended handle.
void AniDOKill(TweenHandle* tween) {
  if (tween != nullptr) AniHelper::AniDOKill(*tween);
}
void AniDOKillTable(const TweenList& list) {
  AniHelper::AniDOKillTable(list.tweens);
}

// The one-axis forms of AniDOScale, with a typed Direction.
void ScaleAxis(SceneObject* go, float move, float t, const ScriptDirection& direction,
               Callback cb) {
  AniHelper::AniDOScale(go, move, t, direction.value, std::move(cb));
}
void ScaleAxisWithoutCallback(SceneObject* go, float move, float t,
                              const ScriptDirection& direction) {
  AniHelper::AniDOScale(go, move, t, direction.value);
}

using ScaleXyzWithCallback = void (*)(SceneObject*, float, float, float, float, Callback);
using ScaleXyz = void (*)(SceneObject*, float, float, float, float);
using ScaleXzWithCallback = void (*)(SceneObject*, float, float, float, Callback);
using ScaleXz = void (*)(SceneObject*, float, float, float);

using SmoothIntOnTable = TweenHandle (*)(engine::Engine&, TableCell, int, float, Callback);
using SmoothIntOnNumber = TweenHandle (*)(engine::Engine&, int, int, float,
                                          std::function<void(int)>);

// The getter's first result as a number; anything else fails the call that reads it.
float ReadNumber(const engine::ScriptFunction& getter) {
  std::optional<engine::ValueList> results = getter.CallWithResults();
  if (!results) throw std::runtime_error("the getter failed");
  const engine::Value first = results->empty() ? engine::Value() : results->front();
  if (const auto* i = first.get_if<std::int64_t>()) return static_cast<float>(*i);
  if (const auto* d = first.get_if<double>()) return static_cast<float>(*d);
  throw std::runtime_error(
      fmt::format("the getter returned {}, not a number", engine::ValueTypeName(first.type())));
}

TweenHandle ValueTo(engine::Engine& engine, engine::ScriptFunction getter,
                    engine::ScriptFunction setter, float targetY, float time) {
  std::function<float()> get;
  if (getter) get = [getter] { return ReadNumber(getter); };
  std::function<void(float)> set;
  if (setter) set = [setter](float v) { setter.Call(engine::ValueList{engine::Value(v)}); };
  return Com::Zq::Utils::ValueTweenHelper::To(engine, std::move(get), std::move(set), targetY,
                                              time);
}

}  // namespace

void RegisterUiTweenHelperBindings(engine::LuaState& state) {
  using engine::BindClass;

  BindClass<ScriptDirection>(state, "Direction")
      .Constructor<&MakeDirection>()
      .Constant("x", kDirectionX, "enum_value")
      .Constant("y", kDirectionY, "enum_value")
      .Constant("z", kDirectionZ, "enum_value");

  BindClass<AniHelper>(state, "AniHelper")
      .StaticFunction<&AniHelper::DoPath>("DoPath")
      .StaticFunction<&AniHelper::shake>("shake")
      .StaticFunction<&AniHelper::punch>("punch")
      .StaticFunction<&AniHelper::move>("move")
      .StaticFunction<&AniHelper::moveEase>("moveEase")
      .StaticFunction<&AniHelper::ResultMoveEase>("ResultMoveEase")
      .StaticFunction<&AniHelper::OutBackMove>("OutBackMove")
      .StaticFunction<&AniHelper::rotate>("rotate")
      .StaticFunction<&AniHelper::ResultRotate>("ResultRotate")
      .StaticFunction<&AniHelper::scale>("scale")
      .StaticFunction<&AniHelper::OutBackScale>("OutBackScale")
      .StaticFunction<static_cast<ScaleXyzWithCallback>(&AniHelper::AniDOScale),
                      static_cast<ScaleXyz>(&AniHelper::AniDOScale),
                      static_cast<ScaleXzWithCallback>(&AniHelper::AniDOScale),
                      static_cast<ScaleXz>(&AniHelper::AniDOScale), &ScaleAxis,
                      &ScaleAxisWithoutCallback>("AniDOScale")
      .StaticFunction<&AniHelper::InBackScale>("InBackScale")
      .StaticFunction<&AniHelper::CanvasDoFade>("CanvasDoFade")
      .StaticFunction<&AniHelper::SliderDoValue>("SliderDoValue")
      .StaticFunction<&AniHelper::ShakePhone>("ShakePhone")
      .StaticFunction<&AniHelper::AniDoComplete>("AniDoComplete")
      .StaticFunction<&AniHelper::AniDOFlip>("AniDOFlip")
      .StaticFunction<&AniHelper::AniDOBack>("AniDOBack")
      .StaticFunction<&AniHelper::AniDOPlayForward>("AniDOPlayForward")
      .StaticFunction<&AniHelper::AniDoColor>("AniDoColor")
      .StaticFunction<&AniDOKill>("AniDOKill")
      .StaticFunction<&AniDOKillTable>("AniDOKillTable")
      .StaticFunction<&AniHelper::AniDOLookAt>("AniDOLookAt")
      .StaticFunction<&AniHelper::AniDOPause>("AniDOPause")
      .StaticFunction<&AniHelper::AniDOPlay>("AniDOPlay")
      .StaticFunction<&AniHelper::AniDORestart>("AniDORestart")
      .StaticFunction<&AniHelper::AniDoSmoothFloat>("AniDoSmoothFloat")
      .StaticFunction<&AniHelper::AniDoSmoothInt>("AniDoSmoothInt")
      .StaticFunction<&AniHelper::AniDoSmoothText>("AniDoSmoothText")
      .StaticFunction<&AniHelper::AniDoSmoothPath>("AniDoSmoothPath")
      .StaticFunction<&AniDoMatAlphaYoyo>("AniDoMatAlphaYoyo")
      .StaticFunction<&SetMatAlpha>("SetMatAlpha")
      .StaticFunction<&AniDoMatAlpha>("AniDoMatAlpha");

  BindClass<AnimHelper>(state, "AnimHelper")
      .StaticFunction<&AnimHelper::AniDoSmoothFloat>("AniDoSmoothFloat")
      .StaticFunction<static_cast<SmoothIntOnTable>(&AnimHelper::DoSmoothInt),
                      static_cast<SmoothIntOnNumber>(&AnimHelper::DoSmoothInt)>("DoSmoothInt")
      .StaticFunction<&AnimHelper::DoSmoothFloatUpdate>("DoSmoothFloatUpdate")
      .StaticFunction<&AnimHelper::DoSmoothText>("DoSmoothText")
      .StaticFunction<&AnimHelper::DoSmoothNumTextWithComma>("DoSmoothNumTextWithComma")
      .StaticFunction<&AnimHelper::DoSmoothPath>("DoSmoothPath")
      .StaticFunction<&AnimHelper::Move>("Move")
      .StaticFunction<&AnimHelper::MoveEase>("MoveEase")
      .StaticFunction<&AnimHelper::Scale>("Scale")
      .StaticFunction<&AnimHelper::DoColor>("DoColor")
      .StaticFunction<&AnimHelper::DoScaleLoop>("DoScaleLoop")
      .StaticFunction<&AnimHelper::ScrollToX>("ScrollToX")
      .StaticFunction<&AnimHelper::ScrollToY>("ScrollToY")
      .StaticFunction<&AnimHelper::SlideTo>("SlideTo")
      .StaticFunction<&AnimHelper::DelayMove>("DelayMove")
      .StaticFunction<&AnimHelper::DoFade>("DoFade")
      .StaticFunction<&AnimHelper::DoFadeText>("DoFadeText")
      .StaticFunction<&AnimHelper::DoCanvasGroupFade>("DoCanvasGroupFade");

  BindClass<Com::Zq::Utils::ValueTweenHelper>(state, "Com.Zq.Utils.ValueTweenHelper")
      .StaticFunction<&ValueTo>("To");
}
