#pragma once

// DownloadCore: the scheduler of the download engine. It queues downloads by priority, runs at
// most maxRunningWorkerCnt workers at a time, polls them once per frame (Update), retries
// failed attempts, folds repeated requests for one URL into one transfer, pauses, resumes,
// stops and focuses downloads, and delivers the success, failure and progress callbacks from
// inside Update. No thread of its own; main thread only.
//
// A download is identified by its full URL (exact string) in every lookup and by its ID towards
// callers; the ID survives retries and resumes.
//
// Lists: waiting (ascending Priority, equal priorities in insertion order; the LAST one starts
// first, so the newest of the highest priority starts first), running (start order), retrying
// and pausing (emptied within an update), duplicates (requests for a URL already waiting or
// running), the pause snapshots and the URLs waiting for a resume.
//
// Update(networkReachable):
//   unreachable: only remembers it; nothing is polled, started or retried, no callback fires.
//   reachable:   1. duplicates whose URL is free move to the waiting list;
//                2. running workers are polled in order: progress events, then success events
//                   (the worker's, then each duplicate's with the worker's LocalPath and size)
//                   or, with no retry left and the network reachable at the previous update,
//                   failure events; other failures go to the retrying list; finished, failed
//                   and aborted workers then leave the running list;
//                3. each retry logs "{url} download failed {4 - RetryCnt} times, add to retry
//                   queue" and is queued again with RetryCnt - 1 and its old ID;
//                4. waiting workers start while slots are free;
//                5. workers paused since the last update are settled, and resumes asked for
//                   meanwhile run;
//                6. when the running list is empty after a focus paused others, every snapshot
//                   is resumed.
//   An exception (also one thrown by a callback) is logged and drops the rest of the frame's
//   steps; since the removal pass of step 2 has not run, the events of the workers polled so
//   far fire again in the next update.
//
// Focus keeps running downloads that cannot pause (non-zip) in the running list, so that their
// completion is still reported; only the pausable ones are stopped and snapshotted.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "download/download_handlers.h"
#include "download/download_query_result.h"
#include "download/worker_pause_snap_shot.h"

namespace engine {
class Engine;
}

class DownloadWorker;

class DownloadCore {
 public:
  using WorkerPtr = std::shared_ptr<DownloadWorker>;

  DownloadCore(engine::Engine& engine, int maxThread);
  ~DownloadCore();
  DownloadCore(const DownloadCore&) = delete;
  DownloadCore& operator=(const DownloadCore&) = delete;

  // Creates the engine's "Download" directory; a failure is logged.
  void Start();

  // Queues a download (nothing starts before the next update). Null when the worker could not
  // be made (logged).
  WorkerPtr Download(const std::string& urlBase, const std::string& urlDetail,
                     const std::string& localPath, int priority, DownloadUpdateHandler onUpdate,
                     DownloadSuccessHandler onSuccess, DownloadFailHandler onFail);
  // The first waiting worker with the URL, else the first running one, else null.
  WorkerPtr GetDownload(std::string_view url) const;
  bool ExsitDownload(std::string_view url) const { return GetDownload(url) != nullptr; }
  // Replaces all three callbacks of GetDownload(url); false when there is none.
  bool RepalceCallBackOfDownload(std::string_view url, DownloadUpdateHandler onUpdate,
                                 DownloadSuccessHandler onSuccess, DownloadFailHandler onFail);
  // A waiting or running download, else a snapshot (State Paused); nullopt when unknown.
  std::optional<DownloadQueryResult> QueryDownloadState(std::string_view url) const;

  void Update(bool networkReachable);
  bool NeedUpdate() const;

  void StopWorker(std::string_view url);
  void PauseWorker(std::string_view url);
  void ResumeWorker(std::string_view url);
  void FocusWorker(std::string_view urlBase, std::string_view urlDetail);
  // Stops every running worker and empties every list (shutdown).
  void Stop();
  bool IsLastFrameNetReachable() const { return netReachableLastFrame; }

  // Read access for diagnostics and tests.
  const std::vector<WorkerPtr>& waitingWorkers() const { return waitingWorkersQueue; }
  const std::vector<WorkerPtr>& runningWorkers() const { return runningWorkersQueue; }
  const std::vector<WorkerPtr>& duplicateWorkers() const { return duplicateWorkersQueue; }
  const std::vector<WorkerPauseSnapShot>& snapshots() const { return pausingSnapshots; }
  bool pausedAllBySuperDownload() const { return hasPausedAllBySuperDownload; }

 private:
  void InsertWaiting(const WorkerPtr& worker);
  void DownloadDumplicateWorker();
  void UpdateRunningWorker();
  void RetryWorkersInRetryingQueue();
  void StartDownloadIfAnyThreadIsAvailable();
  void RemoveCompletelyAbortedWorkerInPausedQueue();
  void ResumeAllPausedDownloads();
  void ResumeFromSnapshot(WorkerPauseSnapShot snapshot);
  void TriggerDownloadSuccessEvent(DownloadWorker& worker);
  void TriggerDownloadFailEvent(DownloadWorker& worker);
  static bool HasUrl(const std::vector<WorkerPtr>& list, std::string_view url);

  engine::Engine& engine_;
  int maxRunningWorkerCnt;
  int workerIDGenerator = 1;
  std::vector<WorkerPtr> waitingWorkersQueue;
  std::vector<WorkerPtr> runningWorkersQueue;
  std::vector<WorkerPtr> retryingWorkersQueue;
  std::vector<WorkerPtr> pausingWorkersQueue;
  std::vector<WorkerPtr> duplicateWorkersQueue;
  std::vector<WorkerPauseSnapShot> pausingSnapshots;
  std::vector<std::string> waitingForResumeQueue;
  bool netReachableLastFrame = true;
  bool hasPausedAllBySuperDownload = false;
  // Scratch lists reused by every update.
  std::vector<WorkerPtr> scratchWorkers_;
  std::vector<WorkerPtr> scratchDuplicates_;
  std::vector<std::string> scratchUrls_;
};
