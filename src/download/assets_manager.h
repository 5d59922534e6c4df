#pragma once

// AssetsManager: the single-instance component that puts a URL-keyed cache over the download
// manager. An asset is named by its URL detail part D: key = the MD5 hex of D, extension = the
// last "."-piece of D's file name (case and any query string kept; "asset" when the name has no
// "."), stored as "<storage dir>/<key>.<extension>". A stored asset is served from disk at once;
// anything else is downloaded once (repeated requests fold into one transfer) and entered into
// the storage index when it completes. The file name always comes from the digest, so neither
// the URL nor the server decides where a file lands outside the storage folder.
// Needs a DownloadManager instance for downloads. Main thread only.

#include <memory>
#include <string>

#include "common/my_game_singleton.h"
#include "download/download_handlers.h"
#include "download/file_storage.h"
#include "platform/framework/framework_component.h"

class AssetsManager : public MyGame::Components::Singleton<AssetsManager, engine::Manager> {
 public:
  // Shared by all instances: the storage's name and, lower-cased, its directory name.
  static inline std::string StorageName = "AssetsStorage";

  // Indexes the storage directory (every file already there) and creates or empties
  // "testfile.txt" in it. Errors are logged; the manager then has no storage.
  void GameSetup() override;

  // Serves urlBase + urlDetail: a stored file calls onSucess before returning (WorkerID -1,
  // TotalSize 0) and downloads nothing; otherwise a download starts. Errors are logged and
  // call no handler.
  void Get(const std::string& urlBase, const std::string& urlDetail, int priority,
           DownloadSuccessHandler onSucess, DownloadFailHandler onError = {},
           DownloadUpdateHandler onUpdate = {});
  // The stored path of the URL detail part, or "".
  std::string GetFilePathFromStorage(const std::string& url) const;
  // True when a path is stored for urlDetail and a file is there; urlBase is not used.
  bool Exist(const std::string& urlBase, const std::string& urlDetail) const;
  // Replaces the callbacks of the running or waiting download of the full URL, including the
  // step that indexes the finished file: such a file is indexed only at the next GameSetup.
  void ModifyListener(const std::string& url, DownloadSuccessHandler onSucess,
                      DownloadFailHandler onError, DownloadUpdateHandler onUpdate);
  void Pause(const std::string& url);
  void Resume(const std::string& url);
  void Stop(const std::string& url);
  void StartImmediately(const std::string& urlBase, const std::string& urlDetail);

  // "<storage dir>/<key>.<extension>" for a URL detail part.
  std::string LocalFileFor(const std::string& urlDetail) const;
  // The extension rule above ("zip", "zip?x=1", "asset").
  static std::string ExtensionOf(const std::string& urlDetail);

  // The priority scripts may pass; the manager itself does not use it.
  int defaultPriority = 100;
  // The index of stored assets; null when set-up failed.
  std::shared_ptr<FileStorage> assetsStorage;
};
