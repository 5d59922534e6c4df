#pragma once

// DownloadManager: the single-instance component that owns the download core, drives it every
// frame (Update, while NeedUpdate) with the platform's reachability, and offers its operations.
// GameSetup sets the HTTP client's per-server limit to 6 and makes a core of 5 slots, so no
// transfer ever waits in the client's own queue. Destroying the manager stops every download
// without events. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "common/my_game_singleton.h"
#include "download/download_core.h"
#include "download/download_handlers.h"
#include "download/download_query_result.h"
#include "platform/framework/framework_component.h"

class DownloadDebugger;

class DownloadManager : public MyGame::Components::Singleton<DownloadManager, engine::Manager> {
 public:
  static constexpr int kMaxConnectionsPerServer = 6;

  void GameSetup() override;
  void GameDestroy() override;
  void Update() override;

  // Every operation below logs an exception and answers null, false or nothing when set-up
  // failed and there is no core.
  //
  // The core's worker; null when it could not be made or there is no core (logged). With a
  // debugger attached the URL is listed there and the outcome handed to it after the caller's
  // handler.
  DownloadCore::WorkerPtr Download(const std::string& urlBase, const std::string& urlDetail,
                                   const std::string& localPath, int priority,
                                   DownloadUpdateHandler onUpdate, DownloadSuccessHandler onSuccess,
                                   DownloadFailHandler onFail);
  bool RepalceCallBackOfDownload(const std::string& url, DownloadUpdateHandler onUpdate,
                                 DownloadSuccessHandler onSuccess, DownloadFailHandler onFail);
  std::optional<DownloadQueryResult> QueryDownloadState(const std::string& url);
  void PauseDownload(const std::string& url);
  void ResumeDownload(const std::string& url);
  void StopDownload(const std::string& url);
  void StartImmediately(const std::string& urlBase, const std::string& urlDetail);
  void ShowOrHideDebuggerGUI();

  // The attached debugger, or null (also once it is destroyed).
  DownloadDebugger* debugger() const;
  void SetDebugger(DownloadDebugger* debugger);

  DownloadCore* core() const { return core_.get(); }

 private:
  // The core, or null with an exception line on the log.
  DownloadCore* CoreOrLog() const;

  std::unique_ptr<DownloadCore> core_;
  int debuggerId_ = 0;
};
