/*
 * Connects the download types to Lua in three layers: converters for callbacks and extra results,
 * small wrapper functions, and one registration call that gives them their script names. A script
 * call passes through a wrapper into the C++ object. A Lua function among its arguments becomes a
 * std::function that holds a registry reference, and a later event travels back through it as a
 * pushed record. The converters have to stand before the binder include and the registrations,
 * because templates instantiated there must already see these specializations.
 */
#include "download/download_bindings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "download/assets_manager.h"
#include "download/download_debugger.h"
#include "download/download_error_info.h"
#include "download/download_event_arg.h"
#include "download/download_failed_event_arg.h"
#include "download/download_handlers.h"
#include "download/download_manager.h"
#include "download/download_progress_changed_event_arg.h"
#include "download/download_query_result.h"
#include "download/download_successed_event_arg.h"
#include "download/download_worker.h"
#include "download/file_storage.h"
#include "download/storage_file_info.h"
#include "download/worker_state.h"
#include "platform/core/engine.h"
#include "platform/script/lua_api.h"
#include "platform/script/lua_state.h"
#include "platform/script/lua_types.h"

namespace {

// Scripts hold a FileStorage through a shared handle, so a storage they keep (the assets
// manager's included) stays valid however long they keep it.
struct FileStorageHandle {
  // Copying the handle copies the pointer and adds an owner; the storage and its index are not
  // duplicated.
  std::shared_ptr<FileStorage> storage;
};

// A by-reference record result: the function fills it, the binding returns it after the main
// result (nil when it stays empty), as in `local ok, info = storage:TryGet(key)`.
template <class T>
struct OutRecord {
  std::optional<T> value;
};

// A Lua function held by a download callback: a registry reference released with the last
// copy of the callback (or never touched again once the state has closed).
class LuaCallbackRef {
 public:
  // Takes over the registry reference, which the destructor gives back. The raw state pointer may
  // dangle once the state is gone, so it is used just after Live() has confirmed the weakly held
  // token.
  LuaCallbackRef(engine::LuaState& state, int ref)
      : state_(&state), alive_(state.aliveToken()), ref_(ref) {}
  // A callback can outlive the Lua state, for example in a download that is still waiting at
  // shutdown. The registry is gone by then, so there is nothing to release.
  ~LuaCallbackRef() {
    if (Live()) luaL_unref(state_->L(), LUA_REGISTRYINDEX, ref_);
  }
  // A copy would release the same registry slot twice, and Lua may have given that slot to another
  // value after the first release. Sharing goes through a shared_ptr to this object instead.
  LuaCallbackRef(const LuaCallbackRef&) = delete;
  LuaCallbackRef& operator=(const LuaCallbackRef&) = delete;

  // A protected call with the record as its argument: an error is logged with its traceback
  // by the state and goes no further.
  template <class Arg>
  void Call(const Arg& arg) const {
    // With the state closed the event is dropped silently.
    if (!Live()) return;
    lua_State* L = state_->L();
    // The stack order matters: the traceback handler lies below the function, and the function
    // below its argument. The count of 1 in the call covers the record alone.
    state_->PushTraceback();
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
    engine::LuaType<Arg>::Push(L, arg);
    state_->PCallWithHandler(1);
  }

 private:
  // Dead means either that the token no longer exists or that it exists and holds false. Locking
  // it first keeps the flag valid while it is read.
  bool Live() const {
    auto flag = alive_.lock();
    return flag && *flag;
  }

  engine::LuaState* state_;
  std::weak_ptr<bool> alive_;
  int ref_;
};

// The converter shared by the three handler types, which differ just in the record they receive.
// It is an argument converter: it turns a Lua function into a C++ callback and offers no way back.
template <class Arg>
struct LuaHandlerType {
  using Handler = std::function<void(const Arg&)>;
  static constexpr const char* kind = "function";
  // Lua tells a nil argument from an absent one. In a call with four arguments, position 5 is
  // absent, so this test is false there, while an explicit nil passes it. Get below is wider and
  // accepts both.
  static bool Is(lua_State* L, int i) { return lua_isfunction(L, i) || lua_isnil(L, i); }
  static Handler Get(lua_State* L, int i, bool& ok) {
    ok = lua_isfunction(L, i) || lua_isnoneornil(L, i);
    // Nil and absent arguments give an empty std::function with ok still true, meaning no
    // callback. Anything else that is not a function gives the same empty value with ok false.
    if (!ok || !lua_isfunction(L, i)) return {};
    // luaL_ref pops the value it stores, so a copy is pushed first and the argument at position i
    // stays in place.
    lua_pushvalue(L, i);
    auto ref =
        std::make_shared<LuaCallbackRef>(engine::ContextState(L), luaL_ref(L, LUA_REGISTRYINDEX));
    // std::function requires a copyable target, and LuaCallbackRef is not copyable, so the lambda
    // captures a shared_ptr. The registry reference is released when the last copy of the handler
    // goes.
    return [ref](const Arg& arg) { ref->Call(arg); };
  }
};

}  // namespace

namespace engine {

// Marks the records and the storage handle as classes that scripts can hold. An explicit
// specialization has to be declared before the first use that would instantiate the general
// template, so a new record type belongs in this list, ahead of the binder include.
template <>
struct IsScriptClass<DownloadEventArg> : std::true_type {};
template <>
struct IsScriptClass<DownloadSuccessedEventArg> : std::true_type {};
template <>
struct IsScriptClass<DownloadProgressChangedEventArg> : std::true_type {};
template <>
struct IsScriptClass<DownloadFailedEventArg> : std::true_type {};
template <>
struct IsScriptClass<DownloadErrorInfo> : std::true_type {};
template <>
struct IsScriptClass<DownloadQueryResult> : std::true_type {};
template <>
struct IsScriptClass<StorageFileInfo> : std::true_type {};
template <>
struct IsScriptClass<FileStorageHandle> : std::true_type {};

// Each handler type gets its own record type. A wrong pairing would hand scripts a record without
// the fields they expect.
template <>
struct LuaType<DownloadSuccessHandler> : LuaHandlerType<DownloadSuccessedEventArg> {};
template <>
struct LuaType<DownloadFailHandler> : LuaHandlerType<DownloadFailedEventArg> {};
template <>
struct LuaType<DownloadUpdateHandler> : LuaHandlerType<DownloadProgressChangedEventArg> {};

// Lets a wrapper take an OutRecord reference although the script passes nothing for it. The Store
// made by Get lives outside the wrapper, Pass lends it to the wrapper to fill, and PushOut turns
// it into an additional Lua result.
template <class T>
struct Param<OutRecord<T>&> {
  // No Lua argument belongs to this parameter, so storage:TryGet(key) is complete with the key
  // alone.
  static constexpr int kConsumes = 0;
  static constexpr bool kOut = true;
  using Store = OutRecord<T>;
  static constexpr const char* kind = "";
  static bool Is(lua_State*, int) { return true; }
  static Store Get(lua_State*, int, bool& ok) {
    ok = true;
    return {};
  }
  static OutRecord<T>& Pass(Store& s) { return s; }
  // Pushes one value in either case, so the number of results does not depend on whether a record
  // was found.
  static void PushOut(lua_State* L, const Store& s) {
    if (s.value) {
      LuaType<T>::Push(L, *s.value);
    } else {
      lua_pushnil(L);
    }
  }
};

}  // namespace engine

#include "platform/script/class_binder.h"

namespace {

using engine::BindClass;

// Record constructors.
DownloadSuccessedEventArg NewSuccess(int id, std::string url, std::string local, int size) {
  return DownloadSuccessedEventArg(id, std::move(url), std::move(local), size);
}
DownloadProgressChangedEventArg NewProgress(int id, std::string url, std::string local,
                                            int progress, int readSize, int totalSize) {
  return DownloadProgressChangedEventArg(id, std::move(url), std::move(local), progress, readSize,
                                         totalSize);
}
DownloadFailedEventArg NewFailed(int id, std::string url, std::string local, int readSize,
                                 int totalSize, const DownloadErrorInfo& error) {
  return DownloadFailedEventArg(id, std::move(url), std::move(local), readSize, totalSize, error);
}
DownloadErrorInfo NewErrorInfo(DownloadErrorType type, std::string msg, std::string httpCode) {
  return DownloadErrorInfo(type, std::move(msg), std::move(httpCode));
}
DownloadQueryResult NewQueryResult() {
  return {};
}
StorageFileInfo NewStorageFileInfo() {
  return {};
}
// The handle starts as the sole owner of the new storage. The log comes from the engine, so a
// script supplies just the name and the space.
FileStorageHandle NewFileStorage(engine::Engine& engine, std::string name, std::int64_t space) {
  return FileStorageHandle{std::make_shared<FileStorage>(std::move(name), space, &engine.log())};
}

// Read-only record fields.
std::string EventUrl(const DownloadEventArg& e) {
  // These getters return by value, so a script gets its own copy. They are registered without a
  // setter, which is what makes the fields read-only.
  return e.Url;
}
std::string EventLocalPath(const DownloadEventArg& e) {
  return e.LocalPath;
}
int EventProgress(const DownloadEventArg& e) {
  return e.Progress;
}
int EventWorkerID(const DownloadEventArg& e) {
  return e.WorkerID;
}
int SuccessTotalSize(const DownloadSuccessedEventArg& e) {
  return e.TotalSize;
}
int ProgressTotalSize(const DownloadProgressChangedEventArg& e) {
  return e.TotalSize;
}
int ProgressDownloadSize(const DownloadProgressChangedEventArg& e) {
  return e.DownloadSize;
}
int FailedTotalSize(const DownloadFailedEventArg& e) {
  return e.TotalSize;
}
int FailedDownloadSize(const DownloadFailedEventArg& e) {
  return e.DownloadSize;
}
// Hands out a copy of the nested record, independent of the event it was read from.
DownloadErrorInfo FailedError(const DownloadFailedEventArg& e) {
  return e.Error;
}
DownloadErrorType ErrorType(const DownloadErrorInfo& e) {
  return e.Type;
}
std::string ErrorMsg(const DownloadErrorInfo& e) {
  return e.ErrorMsg;
}
std::string ErrorHttpStatusCode(const DownloadErrorInfo& e) {
  return e.HttpStatusCode;
}

// FileStorage through its handle.
void StorageCreate(FileStorageHandle& h, const std::string& dir) {
  // The bound class is the handle, not FileStorage, so member functions of the storage cannot be
  // registered directly. Each wrapper here takes the handle and forwards to the storage it shares.
  h.storage->Create(dir);
}
void StorageInitFileInfo(FileStorageHandle& h) {
  h.storage->InitFileInfo();
}
std::string StorageConvertToStorageLocal(FileStorageHandle& h, const std::string& relativePath) {
  return h.storage->ConvertToStorageLocal(relativePath);
}
bool StorageContains(FileStorageHandle& h, const std::string& asset) {
  return h.storage->Contains(asset);
}
void StorageAdd(FileStorageHandle& h, const std::string& asset, const std::string& file) {
  h.storage->Add(asset, file);
}
bool StorageTryGet(FileStorageHandle& h, const std::string& asset,
                   OutRecord<StorageFileInfo>& out) {
  // Fills the second result and derives the first from it, so the two agree: an unknown asset
  // gives false and nil, a known one true and its record.
  out.value = h.storage->TryGet(asset);
  return out.value.has_value();
}
void StorageDeleteAll(FileStorageHandle& h) {
  h.storage->DeleteAll();
}
std::string StorageName(FileStorageHandle& h) {
  return h.storage->Name();
}
std::string StorageDirectory(FileStorageHandle& h) {
  return h.storage->Directory();
}
std::int64_t StorageSpace(FileStorageHandle& h) {
  return h.storage->Space();
}
std::int64_t StorageCurrentSpace(FileStorageHandle& h) {
  return h.storage->CurrentSpace();
}

// DownloadManager. Download answers the download's ID (the worker itself is not a script
// class); nil when no download could be queued.
std::optional<int> ManagerDownload(DownloadManager& m, const std::string& urlBase,
                                   const std::string& urlDetail, const std::string& localPath,
                                   int priority, DownloadUpdateHandler onUpdate,
                                   DownloadSuccessHandler onSuccess, DownloadFailHandler onFail) {
  // The worker pointer stays inside this function. Scripts refer to the download by its URL
  // afterwards, as the query and the callback replacement do.
  DownloadCore::WorkerPtr worker =
      m.Download(urlBase, urlDetail, localPath, priority, std::move(onUpdate), std::move(onSuccess),
                 std::move(onFail));
  // An empty optional reaches the script as nil, which cannot be confused with any ID.
  if (!worker) return std::nullopt;
  return worker->ID;
}
bool ManagerReplace(DownloadManager& m, const std::string& url, DownloadUpdateHandler onUpdate,
                    DownloadSuccessHandler onSuccess, DownloadFailHandler onFail) {
  // The callback order here is update, success, fail, as in Download. AssetsManager.Get takes
  // success, error, update, so the two argument lists are not interchangeable.
  return m.RepalceCallBackOfDownload(url, std::move(onUpdate), std::move(onSuccess),
                                     std::move(onFail));
}
bool ManagerQuery(DownloadManager& m, const std::string& url, OutRecord<DownloadQueryResult>& out) {
  // The same pair of results as TryGet: whether the URL is known, then its record or nil.
  out.value = m.QueryDownloadState(url);
  return out.value.has_value();
}
DownloadDebugger* ManagerDebugger(DownloadManager& m) {
  return m.debugger();
}
void ManagerSetDebugger(DownloadManager& m, DownloadDebugger* debugger) {
  // Passes on a plain pointer; this wrapper neither owns the debugger nor extends its life.
  m.SetDebugger(debugger);
}

// AssetsManager.Get in its four forms.
void AssetsGet6(AssetsManager& a, const std::string& urlBase, const std::string& urlDetail,
                int priority, DownloadSuccessHandler onSucess, DownloadFailHandler onError,
                DownloadUpdateHandler onUpdate) {
  a.Get(urlBase, urlDetail, priority, std::move(onSucess), std::move(onError), std::move(onUpdate));
}
void AssetsGet4(AssetsManager& a, const std::string& urlBase, const std::string& urlDetail,
                int priority, DownloadSuccessHandler onSucess) {
  // The handlers left out take their defaults in Get, which are empty, so a failure of this form
  // reaches no script function.
  a.Get(urlBase, urlDetail, priority, std::move(onSucess));
}
void AssetsGet5(AssetsManager& a, const std::string& urlBase, const std::string& urlDetail,
                int priority, DownloadSuccessHandler onSucess, DownloadFailHandler onError) {
  a.Get(urlBase, urlDetail, priority, std::move(onSucess), std::move(onError));
}
// The flag is carried for scripts and ignored.
void AssetsGetCrossScene(AssetsManager& a, const std::string& urlBase, const std::string& urlDetail,
                         int priority, DownloadSuccessHandler onSucess,
                         bool /*callbackCrossScene*/) {
  a.Get(urlBase, urlDetail, priority, std::move(onSucess));
}
std::optional<FileStorageHandle> AssetsStorage(AssetsManager& a) {
  // A missing storage is reported as nil. Without this test the script would get a handle around a
  // null pointer, and each storage wrapper above dereferences it unchecked.
  if (!a.assetsStorage) return std::nullopt;
  return FileStorageHandle{a.assetsStorage};
}

}  // namespace

// The quoted strings are the names scripts use. Renaming a C++ member leaves scripts working as
// long as its string stays; changing a string breaks the scripts that use it.
void RegisterDownloadBindings(engine::LuaState& state) {
  BindClass<WorkerState>(state, "WorkerState")
      .EnumValue("Waiting", static_cast<int>(WorkerState::Waiting))
      .EnumValue("Paused", static_cast<int>(WorkerState::Paused))
      .EnumValue("Abort", static_cast<int>(WorkerState::Abort))
      .EnumValue("Downloading", static_cast<int>(WorkerState::Downloading))
      .EnumValue("Complete", static_cast<int>(WorkerState::Complete))
      .EnumValue("Failed", static_cast<int>(WorkerState::Failed));

  BindClass<DownloadErrorType>(state, "DownloadErrorType")
      .EnumValue("Other", static_cast<int>(DownloadErrorType::Other))
      .EnumValue("Net", static_cast<int>(DownloadErrorType::Net));

  // Holds what the three event records have in common. It has no constructor here, so scripts
  // build one of the derived records. TotalSize is registered on each derived record, not on this
  // one.
  BindClass<DownloadEventArg>(state, "DownloadEventArg")
      .Property<&EventUrl>("Url", "field")
      .Property<&EventLocalPath>("LocalPath", "field")
      .Property<&EventProgress>("Progress", "field")
      .Property<&EventWorkerID>("WorkerID", "field")
      .Field<&DownloadEventArg::CanCrossScenes>("CanCrossScenes");

  // Naming the base as second template argument gives this record the fields registered for
  // DownloadEventArg, so they are not listed again.
  BindClass<DownloadSuccessedEventArg, DownloadEventArg>(state, "DownloadSuccessedEventArg")
      .Constructor<&NewSuccess>()
      .Property<&SuccessTotalSize>("TotalSize", "field");

  BindClass<DownloadProgressChangedEventArg, DownloadEventArg>(state,
                                                               "DownloadProgressChangedEventArg")
      .Constructor<&NewProgress>()
      .Property<&ProgressTotalSize>("TotalSize", "field")
      .Property<&ProgressDownloadSize>("DownloadSize", "field");

  BindClass<DownloadFailedEventArg, DownloadEventArg>(state, "DownloadFailedEventArg")
      .Constructor<&NewFailed>()
      .Property<&FailedTotalSize>("TotalSize", "field")
      .Property<&FailedDownloadSize>("DownloadSize", "field")
      .Property<&FailedError>("Error", "field");

  BindClass<DownloadErrorInfo>(state, "DownloadErrorInfo")
      .Constructor<&NewErrorInfo>()
      .Property<&ErrorType>("Type", "field")
      .Property<&ErrorMsg>("ErrorMsg", "field")
      .Property<&ErrorHttpStatusCode>("HttpStatusCode", "field");

  // The members are registered directly, without getter functions, unlike the event records above.
  BindClass<DownloadQueryResult>(state, "DownloadQueryResult")
      .Constructor<&NewQueryResult>()
      .Field<&DownloadQueryResult::Url>("Url")
      .Field<&DownloadQueryResult::LocalPath>("LocalPath")
      .Field<&DownloadQueryResult::WorkID>("WorkID")
      .Field<&DownloadQueryResult::Progress>("Progress")
      .Field<&DownloadQueryResult::Priority>("Priority")
      .Field<&DownloadQueryResult::State>("State")
      .Field<&DownloadQueryResult::Error>("Error");

  BindClass<StorageFileInfo>(state, "StorageFileInfo")
      .Constructor<&NewStorageFileInfo>()
      .Field<&StorageFileInfo::path>("path")
      .Field<&StorageFileInfo::createTime>("createTime")
      .Field<&StorageFileInfo::size>("size");

  BindClass<FileStorageHandle>(state, "FileStorage")
      .Constructor<&NewFileStorage>()
      .Extension<&StorageCreate>("Create")
      .Extension<&StorageInitFileInfo>("InitFileInfo")
      .Extension<&StorageConvertToStorageLocal>("ConvertToStorageLocal")
      .Extension<&StorageContains>("Contains")
      .Extension<&StorageAdd>("Add")
      .Extension<&StorageTryGet>("TryGet")
      .Extension<&StorageDeleteAll>("DeleteAll")
      .Property<&StorageName>("Name")
      .Property<&StorageDirectory>("Directory")
      .Property<&StorageSpace>("Space")
      .Property<&StorageCurrentSpace>("CurrentSpace");

  // Members whose signature suits scripts are registered as they are. Download, the callback
  // replacement and the query go through wrappers, which change the result or the form of the
  // arguments.
  BindClass<DownloadManager>(state, "DownloadManager")
      .StaticProperty<&DownloadManager::Instance>("Instance")
      .Property<&ManagerDebugger, &ManagerSetDebugger>("debugger", "field")
      .Method<&DownloadManager::GameSetup>("GameSetup")
      .Extension<&ManagerDownload>("Download")
      .Extension<&ManagerReplace>("RepalceCallBackOfDownload")
      .Extension<&ManagerQuery>("QueryDownloadState")
      .Method<&DownloadManager::PauseDownload>("PauseDownload")
      .Method<&DownloadManager::ResumeDownload>("ResumeDownload")
      .Method<&DownloadManager::StopDownload>("StopDownload")
      .Method<&DownloadManager::StartImmediately>("StartImmediately")
      .Method<&DownloadManager::ShowOrHideDebuggerGUI>("ShowOrHideDebuggerGUI");

  // The four forms of Get share one script name and are told apart by the number and types of the
  // arguments. A new form must differ from these in one of the two.
  BindClass<AssetsManager>(state, "AssetsManager")
      .StaticProperty<&AssetsManager::Instance>("Instance")
      .Extension<&AssetsGet6, &AssetsGet4, &AssetsGet5, &AssetsGetCrossScene>("Get")
      .Method<&AssetsManager::ModifyListener>("ModifyListener")
      .Method<&AssetsManager::Pause>("Pause")
      .Method<&AssetsManager::Resume>("Resume")
      .Method<&AssetsManager::Stop>("Stop")
      .Method<&AssetsManager::StartImmediately>("StartImmediately")
      .Method<&AssetsManager::GetFilePathFromStorage>("GetFilePathFromStorage")
      .Method<&AssetsManager::Exist>("Exist")
      .Field<&AssetsManager::defaultPriority>("defaultPriority")
      .StaticVariable<&AssetsManager::StorageName>("StorageName")
      .Property<&AssetsStorage>("assetsStorage", "field");
}
