#pragma once

// The third startup task: brings the stored resources up to the server's resource version.
//
// When the version check has scheduled a package (need_update_res with a non-empty
// update_res_url on the workflow) and the game was started from the loading scene, the task
//   1. asks the assets manager for the package (URL base "", the package URL as detail part,
//      priority 100); a package already in the assets storage is answered inside that call,
//      so it is checked and queued for unpacking from within Start(), without the network;
//   2. reports the download's progress as its own, so the bar runs through the task's share;
//   3. compares the package's MD5 with the workflow's md5 (exactly, so an upper-case digest
//      never matches); an empty md5 skips the check;
//   4. unpacks the package over the data directory through the UnzipManager (the bar stays at
//      the download's last value meanwhile): staged next to the data directory and committed
//      with a journal, the resource version record "lua/main_version.txt" and then
//      "game.version" (the application version) last, so that a kill or a full disk leaves
//      the old version or the new one, with records that tell which;
//   5. makes the assets storage re-read its directory, deletes the package and finishes.
// Otherwise it is skipped.
//
// Every failure ends on the error dialog kDownloadError, whose button retries:
//   a failed download, a missing assets manager  the download step again
//   an MD5 mismatch, an unreadable package       the stored package is deleted first, so the
//                                                retry downloads it again instead of checking
//                                                the same file again
//   a failed unpack, a missing UnzipManager      the package is unpacked again (downloaded
//                                                again when it is no longer there)
// An unpacking that lacks space on the device (found before anything is written, or by a
// write) shows kNoSpaceError instead, with the same retry.
// The task stays current while the dialog is up. Callbacks of an abandoned attempt, and every
// callback that arrives after the task is gone, are ignored. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "boot/startup_task.h"
#include "download/download_handlers.h"

namespace engine {
class Engine;
}  // namespace engine

class DownloadRes : public StartupTask {
 public:
  // The text of the error dialog.
  static constexpr const char* kDownloadError = "An error happens when downloading. Please retry.";
  // The text of the error dialog when the device lacks the space to unpack the package.
  static constexpr const char* kNoSpaceError =
      "Not enough free storage to update the game. Please free some space and retry.";
  // The priority of the package download.
  static constexpr int kPriority = 100;

  explicit DownloadRes(GameStartupWorkflow& workflow);
  ~DownloadRes() override;

  void Start() override;
  void Tick() override;

  // The download step: asks the assets manager for the package, then reports progress 0.
  void DownloadFromServer();
  // The download's callbacks, in the order the assets manager may call them.
  void OnDownloadProgress(const DownloadProgressChangedEventArg& arg);
  void OnDownloadError(const DownloadFailedEventArg& arg);
  void OnDownloadSuccess(const DownloadSuccessedEventArg& arg);
  // Queues the unpacking of the package at `localPath` over the data directory.
  void DecompressZip(const std::string& localPath);
  // The unpacking's callbacks.
  void OnUnzipSuccess(const std::string& zipPath);
  void OnUnzipFail(const std::string& error);
  void OnUnzipProgress(float progress);

 private:
  engine::Engine& engine() const;
  // Shows the error dialog; its button runs `retry` while the task lives.
  void ShowRetry(std::function<void(DownloadRes&)> retry, const char* text = kDownloadError);
  // The dialog of a package that did not pass its check: the package is deleted first.
  void RejectPackage(const std::string& localPath);
  // The retry of a failed unpack: unpack again, or download again when the package is gone.
  void RetryUnpack();

  // Callbacks of the assets manager and the UnzipManager carry the attempt they belong to;
  // only the current one is acted on.
  int attempt_ = 0;
  // The package being unpacked.
  std::string package_;
  // Callbacks may outlive the task; they hold this weakly and do nothing once it is gone.
  std::shared_ptr<DownloadRes*> self_;
};
