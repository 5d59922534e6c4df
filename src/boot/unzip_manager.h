#pragma once

// UnzipManager: the shell's background ZIP unpacking service, one job at a time.
//
// Unzip queues a job (first in, first out); a job already queued (not the one running) with the
// same source and destination is not queued again, and the new call's callbacks are dropped.
// Every frame the manager either reports the current job, once its worker has ended (OnSuccess
// with the source when it worked, else OnFail with the error, each only when set), or calls its
// OnUpdate with UnzipSize / TotalZipSize (an estimate that can pass 1 or stay below it); with
// no current job it starts the next queued one on a worker thread. So callbacks always run on
// the main thread, at the earliest one frame after the work ended, and a job is started at the
// earliest one frame after the previous one was reported. Callbacks are released once the job
// is reported. Queued jobs and the current one count as work in flight for the PendingWork
// service.
//
// A job unpacks into a staging folder next to `dst` and commits it with a journal (Unzipper,
// StagedUpdate), so that `dst` ends as it was or with the whole package, never in between.
//
// A single-instance component: the first one to awake is UnzipManager::Instance() and survives
// scene loads. Destroying it stops the running job between two blocks and waits for its worker.

#include <deque>
#include <memory>
#include <string>

#include "boot/unzipper.h"
#include "common/my_game_singleton.h"
#include "platform/core/pending_work.h"

class UnzipManager : public MyGame::Components::Singleton<UnzipManager> {
 public:
  UnzipManager();
  ~UnzipManager() override;

  // Queues the unpacking of the ZIP file `src` below the folder `dst`. Returns at once; nothing
  // is called back from inside this call.
  void Unzip(const std::string& src, const std::string& dst, Unzipper::SuccessCallback onSuccess,
             Unzipper::FailCallback onFail, Unzipper::UpdateCallback onUpdate);
  // The same for a resource update, whose version records are committed after everything else.
  void UnzipUpdate(const std::string& src, const std::string& dst, Unzipper::Records records,
                   Unzipper::SuccessCallback onSuccess, Unzipper::FailCallback onFail,
                   Unzipper::UpdateCallback onUpdate);

  // The queued jobs, oldest first, and the running (or not yet reported) one.
  const std::deque<std::unique_ptr<Unzipper>>& zippers() const { return zippers_; }
  const Unzipper* currentZipper() const { return currentZipper_.get(); }

  void Update() override;

 private:
  std::deque<std::unique_ptr<Unzipper>> zippers_;
  std::unique_ptr<Unzipper> currentZipper_;
  engine::PendingWork::Registration pendingWork_;
};
