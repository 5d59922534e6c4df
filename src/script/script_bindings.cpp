/*
 * Exposes the script layer's C++ classes to Lua through the engine's class binder.
 * RegisterScriptBindings, at the end, lists what scripts can reach; the code above it supplies
 * what the binder needs for that. LuaType specializations test, read and push values on the Lua
 * stack, and small free functions adapt members that are overloaded, need a default or use types
 * that do not cross as they are. Request, bundle and byte buffer objects cross inside handles that
 * own a share, so a script can keep one alive after the C++ side has let go of it.
 */
#include "script/script_bindings.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/framework/byte_buffer.h"
#include "platform/net/http_request.h"
#include "platform/render/animator.h"
#include "platform/render/sprite.h"
#include "platform/render/texture.h"
#include "platform/script/class_binder.h"
#include "platform/script/lua_state.h"
#include "platform/script/script_error.h"
#include "platform/ui/button.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/slider.h"
#include "script/lua_http_request.h"
#include "script/lua_manager.h"
#include "script/resource_manager.h"
#include "script/socket_manager.h"
#include "script/util.h"

namespace {

// A Lua number with no fractional part: tells Util.Random's whole-number form from its float
// form (Util.Random(1, 6) draws an integer, Util.Random(0.5, 2) a float).
struct WholeNumber {
  int value = 0;
};

// What scripts hold for LuaHttpRequest.request: a share of the HTTP client's request object.
struct HttpRequestRef {
  std::shared_ptr<engine::HttpRequest> request;
};

}  // namespace

// An explicit specialization has to be declared before the first use that would instantiate the
// template for the same type, so these stand above the adapters and the registration that use
// them.
template <>
struct engine::LuaType<WholeNumber> {
  static constexpr const char* kind = "number";
  // The type test comes first because lua_tonumber also converts strings: "3" is refused here,
  // while 3 and 3.0 both pass (floor(3.0) == 3.0) and 2.5 does not.
  static bool Is(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TNUMBER) return false;
    lua_Number d = lua_tonumber(L, i);
    return std::floor(d) == d;
  }
  // Reads through the plain int conversion, which also sets ok, so a whole number follows the same
  // rules as an int argument elsewhere.
  static WholeNumber Get(lua_State* L, int i, bool& ok) {
    return WholeNumber{LuaType<int>::Get(L, i, ok)};
  }
};

template <>
struct engine::IsScriptClass<LuaHttpRequest> : std::true_type {};
// The holder is marked as the script class, not engine::HttpRequest itself, so a script's object
// owns a share of the request instead of pointing at it.
template <>
struct engine::IsScriptClass<HttpRequestRef> : std::true_type {};
// LuaHttpRequest.request crosses as an HttpRequest holder; nil is no request.
template <>
struct engine::LuaType<std::shared_ptr<engine::HttpRequest>> {
  static constexpr const char* kind = "HttpRequest";
  static bool Is(lua_State* L, int i) { return LuaClassPointer<HttpRequestRef>::Is(L, i); }
  static std::shared_ptr<engine::HttpRequest> Get(lua_State* L, int i, bool& ok) {
    HttpRequestRef* ref = LuaClassPointer<HttpRequestRef>::Get(L, i, ok);
    // A null holder with ok still true stands for nil and gives a null request, not a failed
    // argument; when ok is false the returned null means nothing.
    return ok && ref != nullptr ? ref->request : nullptr;
  }
  static void Push(lua_State* L, const std::shared_ptr<engine::HttpRequest>& request) {
    if (!request) {
      lua_pushnil(L);
      return;
    }
    // The temporary holder copies the shared_ptr, so the request lives on while a script keeps the
    // holder, even if the LuaHttpRequest it came from is gone.
    LuaType<HttpRequestRef>::Push(L, HttpRequestRef{request});
  }
};
// A script's handle on a byte buffer: an AssetRef whose asset is one.
struct ByteBufferRef : engine::AssetRef {};
// The handle adds no members to AssetRef; being a separate C++ type is what lets it have its own
// script class and methods.
template <>
struct engine::IsScriptClass<ByteBufferRef> : std::true_type {};

// The Lua state LuaManager.lua hands out is borrowed: the manager owns it.
template <>
struct engine::LuaType<engine::LuaState*> : engine::LuaClassPointer<engine::LuaState> {};

namespace {

// AssetBundleInfo reaches scripts as an opaque handle with no members: scripts only hold it,
// test it against nil and hand it back (through ResourceManager.m_LoadedAssetBundles). The
// handle shares the record, so it stays valid after the bundle is unloaded.
constexpr const char* kAssetBundleInfoMeta = "pusher.AssetBundleInfo";
using AssetBundleInfoPtr = std::shared_ptr<AssetBundleInfo>;

// Lua frees only the raw userdata block, so the shared_ptr built in it by Push must be destroyed
// here or its share of the record would leak.
int CollectAssetBundleInfo(lua_State* L) {
  static_cast<AssetBundleInfoPtr*>(lua_touserdata(L, 1))->~AssetBundleInfoPtr();
  return 0;
}

// Each Push makes a new userdata, so without this two handles on one record would compare unequal.
// It compares record addresses, not contents, and a userdata of another kind gives false. Table
// lookups do not use __eq: two handles on the same record are still two different keys.
int EqualAssetBundleInfo(lua_State* L) {
  auto* a = static_cast<AssetBundleInfoPtr*>(luaL_testudata(L, 1, kAssetBundleInfoMeta));
  auto* b = static_cast<AssetBundleInfoPtr*>(luaL_testudata(L, 2, kAssetBundleInfoMeta));
  lua_pushboolean(L, a != nullptr && b != nullptr && a->get() == b->get() ? 1 : 0);
  return 1;
}

// Prints the bundle name and the current reference count, for example "AssetBundleInfo: ui (2)"; a
// record without a bundle prints an empty name. The count is read from the shared record at the
// time of the call, so the text of one handle can change.
int AssetBundleInfoText(lua_State* L) {
  auto* info = static_cast<AssetBundleInfoPtr*>(lua_touserdata(L, 1));
  const AssetBundleInfo& record = **info;
  lua_pushfstring(L, "AssetBundleInfo: %s (%d)",
                  record.m_AssetBundle ? record.m_AssetBundle->name().c_str() : "",
                  record.m_referencedCount);
  return 1;
}

}  // namespace

template <>
struct engine::LuaType<AssetBundleInfoPtr> {
  static constexpr const char* kind = "AssetBundleInfo";
  // Gives null, without raising a Lua error, when the value is not userdata with this metatable.
  // Is and Get depend on that to report a mismatch through their results.
  static AssetBundleInfoPtr* Handle(lua_State* L, int i) {
    return static_cast<AssetBundleInfoPtr*>(luaL_testudata(L, i, kAssetBundleInfoMeta));
  }
  static bool Is(lua_State* L, int i) { return lua_isnil(L, i) || Handle(L, i) != nullptr; }
  static AssetBundleInfoPtr Get(lua_State* L, int i, bool& ok) {
    // An absent argument counts as nil here, though Is accepts only an explicit nil. Both give a
    // null record with ok set, so null is a legal value and only a wrong type is a failure.
    if (lua_isnoneornil(L, i)) {
      ok = true;
      return nullptr;
    }
    AssetBundleInfoPtr* handle = Handle(L, i);
    ok = handle != nullptr && *handle != nullptr;
    return ok ? *handle : nullptr;
  }
  // Leaves exactly one value on the stack in either case: nil for a null record, otherwise a new
  // userdata. A null is not wrapped, so that a script's test against nil works and
  // AssetBundleInfoText can dereference the handle.
  static void Push(lua_State* L, const AssetBundleInfoPtr& info) {
    if (!info) {
      lua_pushnil(L);
      return;
    }
    // Placement new builds a real shared_ptr in the block Lua allocated, which raises the use
    // count by one until CollectAssetBundleInfo runs.
    new (lua_newuserdata(L, sizeof(AssetBundleInfoPtr))) AssetBundleInfoPtr(info);
    // The metatable is pushed whether it is new or already registered, but the result is nonzero
    // only the first time in a Lua state, so the fields are set once. lua_setmetatable then pops
    // it and leaves the userdata on top.
    if (luaL_newmetatable(L, kAssetBundleInfoMeta) != 0) {
      lua_pushcfunction(L, &CollectAssetBundleInfo);
      lua_setfield(L, -2, "__gc");
      lua_pushcfunction(L, &EqualAssetBundleInfo);
      lua_setfield(L, -2, "__eq");
      lua_pushcfunction(L, &AssetBundleInfoText);
      lua_setfield(L, -2, "__tostring");
      // With this field set, getmetatable returns the string and setmetatable raises an error in
      // scripts. The C lookups by kAssetBundleInfoMeta are not affected by it.
      lua_pushliteral(L, "protected");
      lua_setfield(L, -2, "__metatable");
    }
    lua_setmetatable(L, -2);
  }
};

namespace {

using engine::Engine;
using engine::ScriptFunction;
using engine::Value;
using engine::ValueList;

// ---- Util ----

// Util::from_ticks is a C++ constant: scripts read it.
std::int64_t FromTicks() {
  return Util::from_ticks;
}

// Only min and max come from the script; the engine argument is not part of the Lua call. The int
// arguments select the whole-number overload of Util::Random.
int RandomWhole(Engine& engine, WholeNumber min, WholeNumber max) {
  return Util::Random(engine, min.value, max.value);
}
// Takes the calls that RandomWhole refuses: Util.Random(1, 2.5) ends up here because one
// fractional bound is enough to fail the WholeNumber test.
float RandomFloat(Engine& engine, float min, float max) {
  return Util::Random(engine, min, max);
}

std::int64_t GetTime() {
  return Util::GetTime();
}
double NowMillisecond() {
  return Util::NowMillisecond();
}
std::string FormatDateToMail(std::string_view date) {
  return Util::FormatDateToMail(date);
}

// Scripts may pass nil, which counts as empty text.
int GetStringLength(std::optional<std::string_view> text) {
  return Util::GetStringLength(text.value_or(std::string_view()));
}

// Byte arrays reach scripts as Lua strings.
std::optional<std::string> ReadFromAndroidAssert(Engine& engine, std::string_view path) {
  auto bytes = Util::ReadFromAndroidAssert(engine, path);
  if (!bytes) return std::nullopt;
  // Built from the byte range, not from a C string, so zero bytes inside the data are kept. Data
  // that was read but is empty gives an empty string, which differs from the nullopt of a failed
  // read.
  return std::string(bytes->begin(), bytes->end());
}

// Textures and sprites cross as assets.
std::optional<engine::AssetRef> Texture2Sprite(engine::AssetRef* texture) {
  // No handle, or a handle without an asset, yields no sprite. An asset of another type is treated
  // as a script mistake and throws, so the two cases stay apart for the caller.
  if (texture == nullptr || !texture->asset) return std::nullopt;
  auto tex = std::dynamic_pointer_cast<engine::Texture>(texture->asset);
  if (!tex) throw engine::ScriptError("Util.Texture2Sprite: the asset is not a texture");
  std::shared_ptr<engine::Sprite> sprite = Util::Texture2Sprite(tex);
  if (!sprite) return std::nullopt;
  return engine::AssetRef{std::move(sprite)};
}

void RemoveScrollRectChangeCallBack(engine::ScrollRect* scrollRect, ScriptFunction luaFunc) {
  Util::RemoveScrollRectChangeCallBack(scrollRect, luaFunc);
}

// ---- LuaManager ----

std::optional<ValueList> CallFunctionWithArgs(LuaManager& manager, std::string_view funcName,
                                              const ValueList& args) {
  return manager.CallFunction(funcName, args);
}
// Returns nothing to the script, unlike CallFunctionWithArgs: a script that needs the results of
// the called function has to pass its arguments as a list.
void CallFunctionWithPair(LuaManager& manager, std::string_view funcName, const Value& v1,
                          const Value& v2) {
  manager.CallFunction(funcName, v1, v2);
}
engine::LuaState* GetLua(LuaManager& manager) {
  return manager.lua();
}
void SetLua(LuaManager& manager, engine::LuaState* state) {
  manager.set_lua(state);
}

// ---- ResourceManager ----

void LoadAudioClipByName(ResourceManager& manager, std::string_view abName,
                         const std::string& assetName, ScriptFunction func) {
  manager.LoadAudioClip(abName, assetName, std::move(func));
}
void LoadAudioClipByNames(ResourceManager& manager, std::string_view abName,
                          std::vector<std::string> assetNames, ScriptFunction func) {
  manager.LoadAudioClip(abName, std::move(assetNames), std::move(func));
}
void LoadAudioClipByNameForShell(ResourceManager& manager, std::string_view abName,
                                 const std::string& assetName, LoadedAssetsCallback func) {
  manager.LoadAudioClip(abName, assetName, std::move(func));
}
void LoadAudioClipByNamesForShell(ResourceManager& manager, std::string_view abName,
                                  std::vector<std::string> assetNames, LoadedAssetsCallback func) {
  manager.LoadAudioClip(abName, std::move(assetNames), std::move(func));
}

std::map<std::string, std::vector<std::string>> GetDependencies(ResourceManager& manager) {
  return manager.m_Dependencies;
}
void SetDependencies(ResourceManager& manager,
                     std::map<std::string, std::vector<std::string>> value) {
  manager.m_Dependencies = std::move(value);
}
// Copies the map but not the records: the table a script gets is a snapshot, while each handle in
// it still refers to the manager's own AssetBundleInfo.
std::map<std::string, AssetBundleInfoPtr> GetLoadedAssetBundles(ResourceManager& manager) {
  return manager.m_LoadedAssetBundles;
}
// Replaces the map as a whole, so a bundle left out of the assigned table loses the manager's
// share of its record. A script should read the table, change it and assign it back complete.
void SetLoadedAssetBundles(ResourceManager& manager,
                           std::map<std::string, AssetBundleInfoPtr> value) {
  manager.m_LoadedAssetBundles = std::move(value);
}
std::map<std::string, Value> GetAssets(ResourceManager& manager) {
  return manager.m_assets;
}
void SetAssets(ResourceManager& manager, std::map<std::string, Value> value) {
  manager.m_assets = std::move(value);
}

// ---- LuaHttpRequest ----

LuaHttpRequest MakeHttpRequest(Engine& engine, std::string url, std::optional<std::string> method,
                               ScriptFunction func) {
  return LuaHttpRequest(engine, std::move(url), method.value_or("get"), std::move(func));
}
// Expects a holder with a request in it. LuaType<std::shared_ptr<engine::HttpRequest>>::Push keeps
// to this by pushing nil in place of an empty holder.
std::string RequestUri(HttpRequestRef& self) {
  return self.request->Uri();
}

// ---- SocketManager and its ByteBuffer ----

engine::ByteBuffer& BufferOf(ByteBufferRef& ref) {
  return static_cast<engine::ByteBuffer&>(*ref.asset);
}
int ReadByte(ByteBufferRef& b) {
  return BufferOf(b).ReadByte();
}
int ReadShort(ByteBufferRef& b) {
  return BufferOf(b).ReadShort();
}
int ReadInt(ByteBufferRef& b) {
  return BufferOf(b).ReadInt();
}
std::string ReadString(ByteBufferRef& b) {
  return BufferOf(b).ReadString();
}
std::string ReadBytes(ByteBufferRef& b, int count) {
  // A negative count converted straight to std::size_t would turn into a huge one (-1 becomes the
  // largest value), so zero and below ask for no bytes.
  return BufferOf(b).ReadBytes(count > 0 ? static_cast<std::size_t>(count) : 0);
}
int BufferLength(ByteBufferRef& b) {
  return static_cast<int>(BufferOf(b).size());
}
int BufferRemaining(ByteBufferRef& b) {
  return static_cast<int>(BufferOf(b).remaining());
}
// Without an argument the buffer starts empty. The pointer is held as engine::Asset so that the
// Value carries an asset; the RegisterAssetClass call below ties its runtime type to the
// ByteBuffer script class.
engine::Value NewByteBuffer(std::optional<std::string> bytes) {
  std::shared_ptr<engine::Asset> buffer =
      std::make_shared<engine::ByteBuffer>(bytes.value_or(std::string()));
  return engine::Value(std::move(buffer));
}

// The event is added even when there is no data, with a null buffer in that case. Otherwise the
// cast shares ownership, so the buffer stays alive in the event after the script drops its handle.
void AddSocketEvent(Engine& engine, int event, ByteBufferRef* data) {
  std::shared_ptr<engine::ByteBuffer> buffer;
  if (data != nullptr && data->asset) {
    buffer = std::static_pointer_cast<engine::ByteBuffer>(data->asset);
  }
  SocketManager::AddEvent(engine, event, std::move(buffer));
}

}  // namespace

// The quoted names are what scripts use, so changing one breaks the scripts that call it, whatever
// the C++ side is called. A member is bound directly where its signature can cross and through an
// adapter from above where it cannot.
void RegisterScriptBindings(engine::LuaState& state) {
  using engine::BindClass;

  // The order inside Random matters: forms are tried from left to right, and the float form would
  // also take whole numbers, so with RandomFloat first Util.Random(1, 6) would no longer draw an
  // integer.
  BindClass<Util>(state, "Util")
      .StaticProperty<&FromTicks>("from_ticks")
      .StaticVariable<&Util::luaPaths>("luaPaths")
      .StaticProperty<&Util::DataPath>("DataPath")
      .StaticProperty<&Util::DataPathURL>("DataPathURL")
      .StaticProperty<&Util::AppContentPathURL>("AppContentPathURL")
      .StaticProperty<&Util::NetAvailable>("NetAvailable")
      .StaticProperty<&Util::IsWifi>("IsWifi")
      .StaticFunction<&Util::GetClipLength>("GetClipLength")
      .StaticFunction<&Util::Int>("Int")
      .StaticFunction<&Util::Long>("Long")
      .StaticFunction<&Util::Float>("Float")
      .StaticFunction<&RandomWhole, &RandomFloat>("Random")
      .StaticFunction<&Util::Uid>("Uid")
      .StaticFunction<&GetTime>("GetTime")
      .StaticFunction<&NowMillisecond>("NowMillisecond")
      .StaticFunction<&Util::UnixTimeToDate>("UnixTimeToDate")
      .StaticFunction<&FormatDateToMail>("FormatDateToMail")
      .StaticFunction<&Util::Child>("Child")
      .StaticFunction<&Util::Peer>("Peer")
      .StaticFunction<&Util::md5>("md5")
      .StaticFunction<&Util::md5file>("md5file")
      .StaticFunction<&Util::ClearChild>("ClearChild")
      .StaticFunction<&Util::ClearMemory>("ClearMemory")
      .StaticFunction<&Util::GetFilePrefix>("GetFilePrefix")
      .StaticFunction<&Util::GetFileText>("GetFileText")
      .StaticFunction<&Util::Shock>("Shock")
      .StaticFunction<&Util::Log>("Log")
      .StaticFunction<&Util::LogWarning>("LogWarning")
      .StaticFunction<&Util::LogError>("LogError")
      .StaticFunction<&Util::CrashTest>("CrashTest")
      .StaticFunction<&Util::QuitApplication>("QuitApplication")
      .StaticFunction<&Util::CheckRuntimeFile>("CheckRuntimeFile")
      .StaticFunction<&Util::ButtonBindClick>("ButtonBindClick")
      .StaticFunction<&Util::ButtonUnbindClick>("ButtonUnbindClick")
      .StaticFunction<&Util::GetButtonBindingID>("GetButtonBindingID")
      .StaticFunction<&Util::RemoveButtonListener>("RemoveButtonListener")
      .StaticFunction<&Util::AddSliderChangeCallBack>("AddSliderChangeCallBack")
      .StaticFunction<&Util::AddScrollRectChangeCallBack>("AddScrollRectChangeCallBack")
      .StaticFunction<&RemoveScrollRectChangeCallBack>("RemoveScrollRectChangeCallBack")
      .StaticFunction<&Util::CallMethod>("CallMethod")
      .StaticFunction<&Util::SetSortingOrderRelative>("SetSortingOrderRelative")
      .StaticFunction<&Util::CheckEnvironment>("CheckEnvironment")
      .StaticFunction<&Texture2Sprite>("Texture2Sprite")
      .StaticFunction<&Util::IsFileExist>("IsFileExist")
      .StaticFunction<&Util::IsPathRooted>("IsPathRooted")
      .StaticFunction<&Util::IsPathRootedOnAndroidAssert>("IsPathRootedOnAndroidAssert")
      .StaticFunction<&Util::WriteFileText>("WriteFileText")
      .StaticFunction<&Util::ReadCryptedFileText>("ReadCryptedFileText")
      .StaticFunction<&ReadFromAndroidAssert>("ReadFromAndroidAssert")
      .StaticFunction<&Util::GetRootDirectory>("GetRootDirectory")
      .StaticFunction<&GetStringLength>("GetStringLength")
      .StaticFunction<&Util::ReadLocalSettingTXT>("ReadLocalSettingTXT")
      .StaticFunction<&Util::ModifyLocalSettingTXT>("ModifyLocalSettingTXT")
      .StaticFunction<&Util::ReadLocalOpenId>("ReadLocalOpenId")
      .StaticFunction<&Util::ModifyLocalOpenId>("ModifyLocalOpenId")
      .StaticFunction<&Util::SetGameNet>("SetGameNet")
      .StaticFunction<&Util::GetGameNet>("GetGameNet")
      .StaticFunction<&Util::GetDevMode>("GetDevMode")
      .StaticFunction<&Util::ReplaceFile>("ReplaceFile")
      .StaticFunction<&Util::StringStartsWith>("StringStartsWith")
      .StaticFunction<&Util::StringEndsWith>("StringEndsWith")
      .StaticFunction<&Util::StringContains>("StringContains")
      .StaticFunction<&Util::MakeSureDirExist>("MakeSureDirExist")
      .StaticFunction<&Util::GetAllFiles>("GetAllFiles")
      .StaticFunction<&Util::ChangeLayer>("ChangeLayer")
      .StaticFunction<&Util::ChangeWorldPosition>("ChangeWorldPosition")
      .StaticFunction<&Util::ChangeLocalPosition>("ChangeLocalPosition")
      .StaticFunction<&Util::RequestIDFA>("RequestIDFA");

  // The Lua state behind LuaManager.lua: an identity for scripts, no members of its own.
  BindClass<engine::LuaState>(state, "LuaState");

  // Both CallFunction forms share one script name; the list form is tried first and is the one
  // that returns results.
  BindClass<LuaManager>(state, "LuaManager")
      .Method<&LuaManager::InitStart>("InitStart")
      .Method<&LuaManager::OnKeyDownEscape>("OnKeyDownEscape")
      .Method<&LuaManager::DoFile>("DoFile")
      .Extension<&CallFunctionWithArgs, &CallFunctionWithPair>("CallFunction")
      .Method<&LuaManager::LuaGC>("LuaGC")
      .Method<&LuaManager::Close>("Close")
      .Property<&GetLua, &SetLua>("lua");

  // The map fields cross as copies: a script changes one by assigning the whole table.
  // LoadAudioClip's shell-callback forms come after the script-function forms, which take any
  // Lua function first.
  BindClass<ResourceManager>(state, "ResourceManager")
      .Method<&ResourceManager::Initialize>("Initialize")
      .Method<&ResourceManager::LoadTemplate>("LoadTemplate")
      .Method<&ResourceManager::LoadSprite>("LoadSprite")
      .Extension<&LoadAudioClipByName, &LoadAudioClipByNames, &LoadAudioClipByNameForShell,
                 &LoadAudioClipByNamesForShell>("LoadAudioClip")
      .Method<&ResourceManager::LoadAudioMixer>("LoadAudioMixer")
      .Method<&ResourceManager::GetLoadedAssetBundle>("GetLoadedAssetBundle")
      .Method<&ResourceManager::LoadTemplateOnLoadedAssertBundle>(
          "LoadTemplateOnLoadedAssertBundle")
      .Method<&ResourceManager::UnloadAssetBundle>("UnloadAssetBundle")
      .Method<&ResourceManager::GetLoadAssetBundleForUnload>("GetLoadAssetBundleForUnload")
      .Method<&ResourceManager::PrintLoadedAssertBundleNames>("PrintLoadedAssertBundleNames")
      .Method<&ResourceManager::IsManifestLoaded>("IsManifestLoaded")
      .Method<&ResourceManager::OnApplicationQuit>("OnApplicationQuit")
      .Property<&GetDependencies, &SetDependencies>("m_Dependencies", "field")
      .Property<&GetLoadedAssetBundles, &SetLoadedAssetBundles>("m_LoadedAssetBundles", "field")
      .Property<&GetAssets, &SetAssets>("m_assets", "field")
      .Property<&ResourceManager::IsInitialized, &ResourceManager::SetIsInitialized>(
          "IsInitialized");

  // The HTTP client's request object, as held by LuaHttpRequest.request.
  BindClass<HttpRequestRef>(state, "HttpRequest").Property<&RequestUri>("Uri");

  // The request field crosses through the shared_ptr specialization above: a script reads nil
  // while the pointer is null and an HttpRequest holder otherwise.
  BindClass<LuaHttpRequest>(state, "LuaHttpRequest")
      .Constructor<&MakeHttpRequest>()
      .Method<&LuaHttpRequest::AddHeader>("AddHeader")
      .Method<&LuaHttpRequest::AddField>("AddField")
      .Method<&LuaHttpRequest::Do>("Do")
      .Field<&LuaHttpRequest::request>("request");

  // The framework's byte buffer, as the socket events carry it. Reads past the end give 0 or
  // empty text.
  BindClass<ByteBufferRef, engine::AssetRef>(state, "ByteBuffer")
      .StaticFunction<&NewByteBuffer>("New")
      .Method<&ReadByte>("ReadByte")
      .Method<&ReadShort>("ReadShort")
      .Method<&ReadInt>("ReadInt")
      .Method<&ReadString>("ReadString")
      .Method<&ReadBytes>("ReadBytes")
      .Property<&BufferLength>("Length")
      .Property<&BufferRemaining>("Remaining");
  // Links the runtime type of a buffer asset to the ByteBufferRef class bound just above, so a
  // buffer that arrives as a plain asset, such as the one from NewByteBuffer, gets the ByteBuffer
  // methods. BufferOf relies on this pairing.
  engine::binder::RegisterAssetClass(state, std::type_index(typeid(engine::ByteBuffer)),
                                     engine::ScriptTypeKey<ByteBufferRef>());

  // AddEvent is static and needs no SocketManager object, unlike the other three; its adapter
  // turns the script's ByteBuffer handle into the shared pointer the event takes.
  BindClass<SocketManager>(state, "SocketManager")
      .Method<&SocketManager::SendConnect>("SendConnect")
      .Method<&SocketManager::SendMessage>("SendMessage")
      .Method<&SocketManager::Close>("Close")
      .StaticFunction<&AddSocketEvent>("AddEvent");
}
