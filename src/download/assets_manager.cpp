/*
 * Answers asset requests from a disk index and passes the rest to the download manager. The MD5 of
 * the URL detail is both the index key and the file name, so lookup and download agree on where an
 * asset lives. Get wraps the caller's success handler so that a finished file enters the index
 * before the caller hears of it. GameSetup must have created the storage first; the remaining
 * controls forward to the DownloadManager instance.
 */
#include "download/assets_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "download/download_constants.h"
#include "download/download_manager.h"
#include "download/download_util.h"
#include "platform/core/ascii.h"
#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "download"

namespace fs = std::filesystem;

void AssetsManager::GameSetup() {
  Singleton::GameSetup();
  try {
    std::string name = StorageName;
    // Only the directory name is lower-cased: "AssetsStorage" becomes the folder "assetsstorage",
    // while the storage object keeps the original spelling.
    name = engine::AsciiLower(name);
    const std::string directory =
        (fs::path(DownloadUtil::GetDirectoryUnderDownloadDirectory(engine(), "Storages")) / name)
            .generic_string();
    ENGINE_LOG_INFO(engine().log(), "setup");
    ENGINE_LOG_INFO(engine().log(), "{}", directory);
    auto storage = std::make_shared<FileStorage>(
        StorageName, DownloadConstants::DownloadFileStorageMaxSpace, &engine().log());
    storage->Create(directory);
    // Assigned only after Create has returned, so an exception from it leaves no half-built
    // storage behind.
    assetsStorage = std::move(storage);
    // Runs with the storage already assigned, so a failure here is logged and assetsStorage stays
    // set.
    std::ofstream test(fs::path(directory) / "testfile.txt", std::ios::trunc);
    if (!test) throw std::runtime_error("cannot create " + directory + "/testfile.txt");
  } catch (const std::exception& e) {
    ENGINE_LOG_EXCEPTION(engine().log(), "{}", e.what());
  }
}

// Exceptions end in the log and not at the caller, including one thrown by onSucess when a stored
// file is served.
void AssetsManager::Get(const std::string& urlBase, const std::string& urlDetail, int priority,
                        DownloadSuccessHandler onSucess, DownloadFailHandler onError,
                        DownloadUpdateHandler onUpdate) {
  try {
    const std::string stored = GetFilePathFromStorage(urlDetail);
    std::error_code error;
    // An index entry alone is not enough: if its file has been deleted, the asset is downloaded
    // again to the path LocalFileFor gives.
    if (!stored.empty() && fs::exists(stored, error)) {
      if (onSucess) onSucess(DownloadSuccessedEventArg(-1, urlBase + urlDetail, stored, 0));
      return;
    }
    // GetFilePathFromStorage has already logged the missing storage and returned "", so this case
    // leaves two log entries.
    if (!assetsStorage) throw std::logic_error("AssetsManager has no storage");
    const std::string key = DownloadUtil::MD5FilePath(urlDetail);
    const std::string local = LocalFileFor(urlDetail);
    engine::Log& log = engine().log();
    ENGINE_LOG_INFO(log, "storage 路径");
    ENGINE_LOG_INFO(log, "{}", assetsStorage->Directory());
    ENGINE_LOG_INFO(log, "{}", local);
    DownloadManager* manager = DownloadManager::Instance(engine());
    if (manager == nullptr) throw std::logic_error("DownloadManager has no instance");

    DownloadUpdateHandler progress;
    if (onUpdate) progress = std::move(onUpdate);
    // Holds its own share of the storage and copies of the key and handler, as the download may
    // finish long after Get has returned. Adding to the index comes first, so a handler that calls
    // Exist or GetFilePathFromStorage can already find the file.
    DownloadSuccessHandler success = [storage = assetsStorage, key, inner = std::move(onSucess)](
                                         const DownloadSuccessedEventArg& e) {
      storage->Add(key, e.LocalPath);
      if (inner) inner(e);
    };
    // Logs every failure, even when the caller passed no onError. It refers to the engine's log
    // and not to this manager.
    DownloadFailHandler failure = [&log,
                                   inner = std::move(onError)](const DownloadFailedEventArg& e) {
      ENGINE_LOG_ERROR(log, "Error Happen when download:{} Msg:{}", e.Url, e.Error.ErrorMsg);
      if (inner) inner(e);
    };
    manager->Download(urlBase, urlDetail, local, priority, std::move(progress), std::move(success),
                      std::move(failure));
  } catch (const std::exception& e) {
    ENGINE_LOG_EXCEPTION(engine().log(), "{}", e.what());
  }
}

// The argument is the URL detail part, as in Get; a full URL would hash to a different key. The
// path comes from the index, without checking that the file is still there.
std::string AssetsManager::GetFilePathFromStorage(const std::string& url) const {
  if (!assetsStorage) {
    ENGINE_LOG_EXCEPTION(engine().log(), "AssetsManager has no storage");
    return {};
  }
  const std::optional<StorageFileInfo> info = assetsStorage->TryGet(DownloadUtil::MD5FilePath(url));
  return info ? info->path : std::string();
}

// The error_code overload keeps a file-system error from throwing; such an error counts as not
// existing.
bool AssetsManager::Exist(const std::string& /*urlBase*/, const std::string& urlDetail) const {
  const std::string path = GetFilePathFromStorage(urlDetail);
  std::error_code error;
  return !path.empty() && fs::exists(path, error);
}

void AssetsManager::ModifyListener(const std::string& url, DownloadSuccessHandler onSucess,
                                   DownloadFailHandler onError, DownloadUpdateHandler onUpdate) {
  if (DownloadManager* manager = DownloadManager::Instance(engine())) {
    manager->RepalceCallBackOfDownload(url, std::move(onUpdate), std::move(onSucess),
                                       std::move(onError));
  } else {
    ENGINE_LOG_EXCEPTION(engine().log(), "DownloadManager has no instance");
  }
}

// Without a DownloadManager this does nothing and logs nothing, as do Resume, Stop and
// StartImmediately; Get and ModifyListener log that case.
void AssetsManager::Pause(const std::string& url) {
  if (DownloadManager* manager = DownloadManager::Instance(engine())) manager->PauseDownload(url);
}

void AssetsManager::Resume(const std::string& url) {
  if (DownloadManager* manager = DownloadManager::Instance(engine())) manager->ResumeDownload(url);
}

void AssetsManager::Stop(const std::string& url) {
  if (DownloadManager* manager = DownloadManager::Instance(engine())) manager->StopDownload(url);
}

void AssetsManager::StartImmediately(const std::string& urlBase, const std::string& urlDetail) {
  if (DownloadManager* manager = DownloadManager::Instance(engine())) {
    manager->StartImmediately(urlBase, urlDetail);
  }
}

// For "pack/a.zip" the result is the storage directory, then the MD5 of that whole text, then
// ".zip". Without a storage the directory part is empty and only the file name remains, so Get
// checks for a storage first.
std::string AssetsManager::LocalFileFor(const std::string& urlDetail) const {
  const std::string name =
      fmt::format("{0}.{1}", DownloadUtil::MD5FilePath(urlDetail), ExtensionOf(urlDetail));
  return (fs::path(assetsStorage ? assetsStorage->Directory() : std::string()) / name)
      .generic_string();
}

// The directory is cut off first so that its dots do not count: "v1.2/data" gives "asset". A query
// string is treated as part of the name, so "pack/a.zip?v=1.2" gives "2", and a name ending in "."
// gives an empty extension.
std::string AssetsManager::ExtensionOf(const std::string& urlDetail) {
  const std::size_t slash = urlDetail.find_last_of("/\\");
  const std::string fileName = slash == std::string::npos ? urlDetail : urlDetail.substr(slash + 1);
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return "asset";
  return fileName.substr(dot + 1);
}
