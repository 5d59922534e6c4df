/*
 * Builds the script-facing surface of the engine inside a Lua state: clocks, application facts,
 * assets, then the component classes. Small free functions taking an Engine& or an AssetRef& adapt
 * engine calls into getters, setters and functions, and the binder receives them as template
 * arguments. They keep no state of their own, so each script access goes through to the engine's
 * time or application object. RegisterEngineBindings drives the registration, and its order
 * matters because a subclass starts from a copy of its base's members.
 */
#include "platform/script/engine_bindings.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/meta/class_registry.h"
#include "platform/script/class_binder.h"
#include "platform/script/script_error.h"

namespace engine {

// The class groups, one source file each (engine_bindings_objects.cpp,
// engine_bindings_widgets.cpp).
void BindObjectClasses(LuaState& state);
void ExtendCoreClass(LuaState& state, const ClassInfo& info);
void BindWidgetEvents(LuaState& state);
// Does nothing for a class whose type it doesn't test for, so the registration loop can pass it
// every described class without filtering.
void ExtendWidgetClass(LuaState& state, const ClassInfo& info);
void BindPhysicMaterial(LuaState& state);

namespace {

// Time: the engine's clocks, read live on every access.

double TimeNow(Engine& e) {
  return e.time().time();
}
double DeltaTime(Engine& e) {
  return e.time().deltaTime();
}
double UnscaledTime(Engine& e) {
  return e.time().unscaledTime();
}
double UnscaledDeltaTime(Engine& e) {
  return e.time().unscaledDeltaTime();
}
double RealtimeSinceStartup(Engine& e) {
  return e.time().realtimeSinceStartup();
}
double FixedTime(Engine& e) {
  return e.time().fixedTime();
}
double FixedDeltaTime(Engine& e) {
  return e.time().fixedDeltaTime();
}
double MaximumDeltaTime(Engine& e) {
  return e.time().maximumDeltaTime();
}
double TimeScale(Engine& e) {
  return e.time().timeScale();
}
std::int64_t FrameCount(Engine& e) {
  return e.time().frameCount();
}
bool InFixedStep(Engine& e) {
  return e.time().inFixedStep();
}

// The clocks refuse values that would stop or reverse them; a script asking for one is told so.
void SetTimeScale(Engine& e, double scale) {
  // The clock decides what is valid and reports a refusal by returning false; the throw turns that
  // into an error the script sees. By the messages, 0 is acceptable here, while the two step
  // setters below need a value above 0.
  if (!e.time().SetTimeScale(scale)) {
    throw ScriptError(
        fmt::format("Time.timeScale must be a finite number of at least 0, got {}", scale));
  }
}
void SetFixedDeltaTime(Engine& e, double seconds) {
  if (!e.time().SetFixedDeltaTime(seconds)) {
    throw ScriptError(
        fmt::format("Time.fixedDeltaTime must be a finite number above 0, got {}", seconds));
  }
}
void SetMaximumDeltaTime(Engine& e, double seconds) {
  if (!e.time().SetMaximumDeltaTime(seconds)) {
    throw ScriptError(
        fmt::format("Time.maximumDeltaTime must be a finite number above 0, got {}", seconds));
  }
}

// Application

std::string PlatformIdentity(Engine& e) {
  return std::string(PlatformName(e.application().platform()));
}
std::string Version(Engine& e) {
  return e.application().version();
}
std::string DataPath(Engine& e) {
  return e.application().dataPath();
}
std::string ContentPath(Engine& e) {
  return e.application().contentPath();
}
std::string PersistentDataPath(Engine& e) {
  return e.application().persistentDataPath();
}
bool IsMobilePlatform(Engine& e) {
  return e.application().isMobilePlatform();
}
bool IsEditor(Engine& e) {
  return e.application().isEditor();
}
Reachability InternetReachability(Engine& e) {
  return e.application().internetReachability();
}
std::string DeviceUniqueIdentifier(Engine& e) {
  return e.application().deviceUniqueIdentifier();
}
int TargetFrameRate(Engine& e) {
  return e.time().targetFrameRate();
}
void SetTargetFrameRate(Engine& e, int fps) {
  // The frame rate is kept by the time object although scripts reach it through Application.
  // Unlike the clock setters above, no result is checked here, so this function raises no script
  // error itself.
  e.time().SetTargetFrameRate(fps);
}
void Quit(Engine& e) {
  e.application().Quit();
}
void OpenUrl(Engine& e, std::string_view url) {
  e.application().OpenURL(url);
}

// The table of reachability values scripts compare Application.internetReachability with.
struct ReachabilityValues {};

// Asset

std::string AssetName(AssetRef& a) {
  // A handle without an asset reads as an empty name instead of raising an error; AssetKind
  // follows the same rule.
  return a.asset ? a.asset->name() : std::string();
}
std::string AssetKind(AssetRef& a) {
  return a.asset ? std::string(a.asset->kind()) : std::string();
}

// A property bound with one function has only a getter; a second function adds the setter. Of the
// clocks, just fixedDeltaTime, maximumDeltaTime and timeScale are given one.
void BindTimeAndApplication(LuaState& state) {
  BindClass<Time>(state, "Time")
      .StaticProperty<&TimeNow>("time")
      .StaticProperty<&DeltaTime>("deltaTime")
      .StaticProperty<&UnscaledTime>("unscaledTime")
      .StaticProperty<&UnscaledDeltaTime>("unscaledDeltaTime")
      .StaticProperty<&RealtimeSinceStartup>("realtimeSinceStartup")
      .StaticProperty<&FixedTime>("fixedTime")
      .StaticProperty<&FixedDeltaTime, &SetFixedDeltaTime>("fixedDeltaTime")
      .StaticProperty<&MaximumDeltaTime, &SetMaximumDeltaTime>("maximumDeltaTime")
      .StaticProperty<&TimeScale, &SetTimeScale>("timeScale")
      .StaticProperty<&FrameCount>("frameCount")
      .StaticProperty<&InFixedStep>("inFixedStep");

  // contentPath and streamingAssetsPath share one getter, so both names give the same path.
  BindClass<Application>(state, "Application")
      .StaticProperty<&PlatformIdentity>("platform")
      .StaticProperty<&Version>("version")
      .StaticProperty<&DataPath>("dataPath")
      .StaticProperty<&ContentPath>("contentPath")
      .StaticProperty<&ContentPath>("streamingAssetsPath")
      .StaticProperty<&PersistentDataPath>("persistentDataPath")
      .StaticProperty<&IsMobilePlatform>("isMobilePlatform")
      .StaticProperty<&IsEditor>("isEditor")
      .StaticProperty<&InternetReachability>("internetReachability")
      .StaticProperty<&DeviceUniqueIdentifier>("deviceUniqueIdentifier")
      .StaticProperty<&TargetFrameRate, &SetTargetFrameRate>("targetFrameRate")
      .StaticFunction<&Quit>("Quit")
      .StaticFunction<&OpenUrl>("OpenURL");

  // ReachabilityValues is an empty type that only gives this table a class to bind to. The numbers
  // are cast from the C++ enumerators, so they follow the enum if it is renumbered.
  BindClass<ReachabilityValues>(state, "Reachability")
      .EnumValue("None", static_cast<int>(Reachability::None))
      .EnumValue("LocalNetwork", static_cast<int>(Reachability::LocalNetwork))
      .EnumValue("Carrier", static_cast<int>(Reachability::Carrier));
}

}  // namespace

void RegisterEngineBindings(LuaState& state) {
  BindObjectClasses(state);
  BindWidgetEvents(state);
  BindTimeAndApplication(state);
  // Asset gets its name and kind before BindPhysicMaterial runs, because PhysicMaterial is bound
  // with AssetRef as its base and offers those members too.
  ClassBinder<AssetRef> asset = BindClass<AssetRef>(state, "Asset");
  asset.Property<&AssetName>("name");
  asset.Property<&AssetKind>("kind");
  BindPhysicMaterial(state);

  // Every described component class, bases first, with its described fields as read-write
  // properties; a class's own members are added before its subclasses copy them.
  for (const auto& info : state.engine().classes().classes()) {
    // The class has to be registered before the two Extend calls, which add members to it. Both
    // must also finish before the loop moves on: IsInteractable, for example, is added in
    // InteractiveWidget's own turn, so classes derived from it find it when they copy its members
    // later. Deferring the extensions to a second loop would leave those copies without it.
    binder::NewDescribedClass(state, *info);
    ExtendCoreClass(state, *info);
    ExtendWidgetClass(state, *info);
  }
}

}  // namespace engine
