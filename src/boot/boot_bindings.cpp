/*
 * Makes the boot layer's C++ classes usable from Lua, binding each one under the name that scripts
 * use. Members that scripts may change go through the binder's variable, field and property calls,
 * while read-only ones go through ReadOnlyMember, which installs a getter and no setter. Small
 * adapter functions give plain C++ members the function form that the property templates take.
 * Members are passed as template arguments, so a wrong member fails to compile, but the script
 * names are plain strings that nothing here checks.
 */
#include "boot/boot_bindings.h"

#include <string>
#include <string_view>
#include <vector>

#include "boot/check_res_version.h"
#include "boot/game_manager.h"
#include "boot/refer_scene_objects.h"
#include "boot/unzip_manager.h"
#include "boot/version_reader.h"
#include "common/app_const.h"
#include "platform/core/scene_object.h"
#include "platform/script/class_binder.h"
#include "platform/script/lua_state.h"

namespace {

// The value behind a C++ constant (or a name that only the shell may change), read when a
// script reads it.
template <const auto* P>
auto Read() {
  // The return type is a plain auto, so the caller gets a copy and no reference to the C++
  // variable.
  return *P;
}

// A member that scripts read but never write, kept as a static getter rather than a value in the
// class table: a script assigning it gets the "read-only" error instead of silently replacing
// it. (The binder's own constants are values in the class table.)
template <auto Get, class T>
void ReadOnlyMember(engine::LuaState& state, engine::ClassBinder<T>& binder, std::string_view name,
                    std::string_view kind) {
  // The class is the binder's own, registered just before; only the builder hands it out const.
  auto& cls = const_cast<engine::ScriptClass&>(binder.scriptClass());
  engine::binder::AddStaticGetter(state, cls, name, &engine::binder::FunctionThunk<Get>::Call,
                                  kind);
  // The access mark has to agree with the accessors installed: "r" for a getter alone, "rw" for
  // the pair in MonosField.
  engine::binder::Record(state, cls, name, kind, "r");
}

template <const auto* P, class T>
void Constant(engine::LuaState& state, engine::ClassBinder<T>& binder, std::string_view name) {
  // ReadOnlyMember wants a function, so Read<P> wraps the variable's address in one.
  // Constant<&AppConst::LuaDir>, for example, installs Read<&AppConst::LuaDir>, which fetches
  // LuaDir at each call.
  ReadOnlyMember<&Read<P>>(state, binder, name, "constant");
}

UnzipManager* UnzipInstance(engine::Engine& engine) {
  return UnzipManager::Instance(engine);
}

// GameManager.StartFromLoadingScene is a plain member in C++ and a property for scripts.
bool GetStartFromLoadingScene(GameManager& manager) {
  return manager.StartFromLoadingScene;
}
void SetStartFromLoadingScene(GameManager& manager, bool value) {
  manager.StartFromLoadingScene = value;
}

// ReferSceneObjects.monos is an accessor pair in C++ and a field for scripts.
template <class T>
void MonosField(engine::LuaState& state, engine::ClassBinder<T>& binder) {
  auto& cls = const_cast<engine::ScriptClass&>(binder.scriptClass());
  engine::binder::AddGetter(state, cls, "monos",
                            &engine::binder::FunctionThunk<&ReferSceneObjects::monos>::Call,
                            "field");
  // Shares the name "monos" with the getter above. Without this call the field would be read-only
  // for scripts and the "rw" record below would be untrue.
  engine::binder::AddSetter(state, cls, "monos",
                            &engine::binder::FunctionThunk<&ReferSceneObjects::SetMonos>::Call);
  engine::binder::Record(state, cls, "monos", "field", "rw");
}

void BindAppConst(engine::LuaState& state) {
  // The class has to be bound first, because the ReadOnlyMember and Constant calls below add to
  // the script class held by this binder.
  auto app = engine::BindClass<AppConst>(state, "AppConst");
  // Writable from scripts. The version check reads it each time it builds its URL or the store
  // link, so a new value applies from the next one on.
  app.StaticVariable<&AppConst::HTTP_SERVER_IP>("HTTP_SERVER_IP");
  ReadOnlyMember<&AppConst::HTTP_SERVER_IP_DEV>(state, app, "HTTP_SERVER_IP_DEV", "constant");
  ReadOnlyMember<&AppConst::HTTP_SERVER_IP_TEST>(state, app, "HTTP_SERVER_IP_TEST", "constant");
  ReadOnlyMember<&AppConst::HTTP_SERVER_IP_PRE_RELEASE>(state, app, "HTTP_SERVER_IP_PRE_RELEASE",
                                                        "constant");
  ReadOnlyMember<&AppConst::HTTP_SERVER_IP_RELEASE>(state, app, "HTTP_SERVER_IP_RELEASE",
                                                    "constant");
  app.StaticVariable<&AppConst::DevMode>("DevMode");
  app.StaticVariable<&AppConst::debugMode>("debugMode");
  app.StaticProperty<&AppConst::DebugMode>("DebugMode");
  // CheckResVersion::CheckHotFix reads this when it handles the server's answer. If it is false by
  // then, no resource download is scheduled, even when the server has a package.
  app.StaticVariable<&AppConst::HotUpdate>("HotUpdate");
  app.StaticVariable<&AppConst::ShowFps>("ShowFps");
  // Filled by the advertising identifier's callback, which the startup does not wait for, so a
  // script may read it before the answer has arrived.
  app.StaticVariable<&AppConst::Adid>("Adid");
  app.StaticVariable<&AppConst::attributionId>("attributionId");
  app.StaticVariable<&AppConst::messagingToken>("messagingToken");
  app.StaticVariable<&AppConst::DecompressStr>("DecompressStr");
  app.StaticVariable<&AppConst::IsInit>("IsInit");
  // A C++ constant: readable only.
  ReadOnlyMember<&Read<&AppConst::DownloadFilesPath>>(state, app, "DownloadFilesPath",
                                                      "static_property");
  Constant<&AppConst::MobileScreenDebug>(state, app, "MobileScreenDebug");
  Constant<&AppConst::LuaByteMode>(state, app, "LuaByteMode");
  Constant<&AppConst::LuaBundleMode>(state, app, "LuaBundleMode");
  Constant<&AppConst::TimerInterval>(state, app, "TimerInterval");
  Constant<&AppConst::GameFrameRate>(state, app, "GameFrameRate");
  Constant<&AppConst::EditMode>(state, app, "EditMode");
  Constant<&AppConst::AppName>(state, app, "AppName");
  Constant<&AppConst::BundlePackageInfoFile>(state, app, "BundlePackageInfoFile");
  Constant<&AppConst::BundlePackagePattern>(state, app, "BundlePackagePattern");
  Constant<&AppConst::LuaDir>(state, app, "LuaDir");
  Constant<&AppConst::AppPrefix>(state, app, "AppPrefix");
  Constant<&AppConst::ExtName>(state, app, "ExtName");
  Constant<&AppConst::AssetDir>(state, app, "AssetDir");
  Constant<&AppConst::TesselPath>(state, app, "TesselPath");
  Constant<&AppConst::ForceUpdateTip>(state, app, "ForceUpdateTip");
  ReadOnlyMember<&AppConst::WebUrl>(state, app, "WebUrl", "constant");
  Constant<&AppConst::VersionTXTExtendsName>(state, app, "VersionTXTExtendsName");
  // APPID is a function that takes the engine, so it serves as the getter itself and needs no Read
  // wrapper.
  ReadOnlyMember<&AppConst::APPID>(state, app, "APPID", "constant");
  app.StaticProperty<&AppConst::FrameworkRoot>("FrameworkRoot");
}

}  // namespace

void RegisterBootBindings(engine::LuaState& state) {
  using engine::BindClass;

  BindAppConst(state);

  // StartFromLoadingScene decides whether CheckResVersion::Start contacts the server: when it is
  // false, the version check is skipped. The last entry is static and sits on the class, while the
  // others need a GameManager object.
  BindClass<GameManager>(state, "GameManager")
      .Method<&GameManager::InitResManager>("InitResManager")
      .Method<&GameManager::OnResInitFinish>("OnResInitFinish")
      .Property<&GetStartFromLoadingScene, &SetStartFromLoadingScene>("StartFromLoadingScene")
      .StaticVariable<&GameManager::is_first_open>("is_first_open");

  BindClass<VersionReader>(state, "VersionReader")
      .StaticProperty<&VersionReader::Version>("Version")
      .StaticProperty<&VersionReader::PackVersion>("PackVersion")
      .StaticFunction<&VersionReader::ReadVersion>("ReadVersion")
      .StaticFunction<&VersionReader::ReadJsonFiletoStr>("ReadJsonFiletoStr")
      .StaticFunction<&VersionReader::ReadPackJsonFiletoStr>("ReadPackJsonFiletoStr");

  // OpenAppStore is static, so a script can open the store link without a version check task at
  // hand.
  BindClass<CheckResVersion>(state, "CheckResVersion")
      .StaticFunction<&CheckResVersion::OpenAppStore>("OpenAppStore");

  // The binder is kept in a variable here instead of one chained expression, because MonosField is
  // a free function that needs the binder passed to it.
  auto refer = BindClass<ReferSceneObjects>(state, "ReferSceneObjects");
  refer.Field<&ReferSceneObjects::names>("names");
  MonosField(state, refer);
  refer.Property<&ReferSceneObjects::Length>("Length")
      .Method<&ReferSceneObjects::Get>("Get")
      .Method<&ReferSceneObjects::GetByIndex>("GetByIndex");

  // Unzip is an instance method, and scripts get the object to call it on from the static Instance
  // property.
  BindClass<UnzipManager>(state, "UnzipManager")
      .StaticProperty<&UnzipInstance>("Instance")
      .Method<&UnzipManager::Unzip>("Unzip");
}
