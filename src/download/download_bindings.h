#pragma once

namespace engine {
class LuaState;
}  // namespace engine

// The download engine as scripts see it: the records (WorkerState, DownloadErrorType, the event
// records, DownloadErrorInfo, DownloadQueryResult, StorageFileInfo), FileStorage, and the
// DownloadManager and AssetsManager components. Lua functions passed as callbacks are called
// with a copy of the event record; a Lua error inside one is logged with its traceback and the
// event counts as delivered. Registered after the script layer.
void RegisterDownloadBindings(engine::LuaState& state);
