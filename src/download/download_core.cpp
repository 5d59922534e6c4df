/*
 * Schedules downloads by moving shared worker pointers between plain vectors without locks, so all
 * calls have to come from one thread. New, retried and resumed downloads enter through Download,
 * which files them as waiting or duplicate, and Update carries them on from there. A URL appears
 * at most once across the waiting and running lists together, which is why lookups can stop at the
 * first match. Callbacks fire in the middle of an update and may call back into this class, so the
 * loops around them use a copy or look up their position again.
 */
#include "download/download_core.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

#include "download/download_constants.h"
#include "download/download_util.h"
#include "download/download_worker.h"
#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "download"

namespace {

// Abort counts as done too, so a listed worker in that state leaves the running list without an
// event. The state is read once, so the three comparisons judge the same value.
bool IsDone(const DownloadCore::WorkerPtr& worker) {
  const WorkerState s = worker->State();
  return s == WorkerState::Abort || s == WorkerState::Complete || s == WorkerState::Failed;
}

}  // namespace

DownloadCore::DownloadCore(engine::Engine& engine, int maxThread)
    : engine_(engine), maxRunningWorkerCnt(maxThread) {}

DownloadCore::~DownloadCore() = default;

void DownloadCore::Start() {
  try {
    DownloadUtil::CreateTempDownloadDirectory(engine_);
  } catch (const std::exception& e) {
    ENGINE_LOG_EXCEPTION(engine_.log(), "{}", e.what());
  }
}

DownloadCore::WorkerPtr DownloadCore::Download(const std::string& urlBase,
                                               const std::string& urlDetail,
                                               const std::string& localPath, int priority,
                                               DownloadUpdateHandler onUpdate,
                                               DownloadSuccessHandler onSuccess,
                                               DownloadFailHandler onFail) {
  WorkerPtr worker;
  try {
    worker = DownloadUtil::CreateDownloadWorker(engine_, urlBase, urlDetail, localPath);
  } catch (const std::exception& e) {
    ENGINE_LOG_EXCEPTION(engine_.log(), "{}", e.what());
    return nullptr;
  }
  // Retries and resumes also pass through here and draw a fresh number, which their caller then
  // overwrites with the old ID. The numbers in use can therefore have gaps, and the log line below
  // shows the fresh one.
  worker->ID = workerIDGenerator++;
  worker->Priority = priority;
  worker->UpdateHandler = std::move(onUpdate);
  worker->SuccessHanlder = std::move(onSuccess);
  worker->FailHandler = std::move(onFail);
  worker->RetryCnt = DownloadConstants::DefaultMaxRetryCnt;
  DownloadUtil::Log(engine_, "Add worker " + std::to_string(worker->ID) + "  url:" + worker->Url +
                                 " to local:" + worker->LocalPath);
  // The test needs worker->Url, so it comes after the worker is made. A duplicate starts no
  // transfer: it waits for the outcome of the listed worker, or for its URL to become free.
  if (HasUrl(waitingWorkersQueue, worker->Url) || HasUrl(runningWorkersQueue, worker->Url)) {
    duplicateWorkersQueue.push_back(worker);
  } else {
    InsertWaiting(worker);
  }
  return worker;
}

DownloadCore::WorkerPtr DownloadCore::GetDownload(std::string_view url) const {
  for (const WorkerPtr& w : waitingWorkersQueue) {
    if (w->Url == url) return w;
  }
  for (const WorkerPtr& w : runningWorkersQueue) {
    if (w->Url == url) return w;
  }
  return nullptr;
}

// Only the waiting or running worker changes; duplicates of the same URL keep their own handlers.
bool DownloadCore::RepalceCallBackOfDownload(std::string_view url, DownloadUpdateHandler onUpdate,
                                             DownloadSuccessHandler onSuccess,
                                             DownloadFailHandler onFail) {
  WorkerPtr worker = GetDownload(url);
  if (!worker) return false;
  worker->UpdateHandler = std::move(onUpdate);
  worker->SuccessHanlder = std::move(onSuccess);
  worker->FailHandler = std::move(onFail);
  return true;
}

std::optional<DownloadQueryResult> DownloadCore::QueryDownloadState(std::string_view url) const {
  DownloadQueryResult result;
  if (WorkerPtr worker = GetDownload(url)) {
    result.Url = worker->Url;
    result.LocalPath = worker->LocalPath;
    result.WorkID = worker->ID;
    result.Progress = worker->Progress();
    result.State = worker->State();
    result.Priority = worker->Priority;
    return result;
  }
  for (const WorkerPauseSnapShot& snap : pausingSnapshots) {
    if (snap.Url != url) continue;
    result.Url = snap.Url;
    result.LocalPath = snap.LocalPath;
    result.WorkID = snap.ID;
    result.Progress = snap.Progress;
    result.Priority = snap.Priority;
    result.State = WorkerState::Paused;
    return result;
  }
  return std::nullopt;
}

void DownloadCore::Update(bool networkReachable) {
  if (!networkReachable) {
    // This matters in the first update after the network returns: a failed worker with no retries
    // left gets one more attempt there instead of a failure event.
    netReachableLastFrame = false;
    return;
  }
  // The order counts. Polling takes failed workers off the running list before the retry step
  // calls Download; otherwise a retry would be filed as a duplicate of its own failed attempt.
  // Retries are queued before slots are filled, so they can start in this update, while downloads
  // resumed by the last two steps wait for the next one.
  try {
    DownloadDumplicateWorker();
    UpdateRunningWorker();
    RetryWorkersInRetryingQueue();
    StartDownloadIfAnyThreadIsAvailable();
    RemoveCompletelyAbortedWorkerInPausedQueue();
    // Tested after the start step, so with at least one slot an empty running list means that
    // nothing was waiting either. Downloads paused by a focus thus come back only once the waiting
    // list has drained.
    if (runningWorkersQueue.empty() && hasPausedAllBySuperDownload) ResumeAllPausedDownloads();
  } catch (const std::exception& e) {
    // Releases the copied pointers now; otherwise they would keep removed workers alive until the
    // next pass.
    scratchWorkers_.clear();
    ENGINE_LOG_EXCEPTION(engine_.log(), "{}", e.what());
    return;
  } catch (...) {
    scratchWorkers_.clear();
    ENGINE_LOG_EXCEPTION(engine_.log(), "unknown exception in the download update");
    return;
  }
  // Skipped after an exception, so the flag then keeps the value of the update before.
  netReachableLastFrame = true;
}

// Snapshots alone keep this true: after a focus, a further update has to notice that the running
// list is empty and bring the paused downloads back.
bool DownloadCore::NeedUpdate() const {
  return !pausingSnapshots.empty() || !waitingWorkersQueue.empty() ||
         !runningWorkersQueue.empty() || !retryingWorkersQueue.empty() ||
         !pausingWorkersQueue.empty() || !duplicateWorkersQueue.empty() ||
         !waitingForResumeQueue.empty();
}

void DownloadCore::StopWorker(std::string_view url) {
  std::erase_if(waitingWorkersQueue, [&](const WorkerPtr& w) { return w->Url == url; });
  auto running = std::find_if(runningWorkersQueue.begin(), runningWorkersQueue.end(),
                              [&](const WorkerPtr& w) { return w->Url == url; });
  if (running != runningWorkersQueue.end()) {
    // This copy keeps the worker alive past the erase, so Stop can run after the list has let go
    // of it.
    WorkerPtr worker = *running;
    runningWorkersQueue.erase(running);
    worker->Stop();
  }
  std::erase_if(duplicateWorkersQueue, [&](const WorkerPtr& w) { return w->Url == url; });
}

// Acts only on a running worker; a waiting one is left as it is. The worker stays in the pausing
// list until an update clears it, while the snapshot remains until the download is resumed.
void DownloadCore::PauseWorker(std::string_view url) {
  auto running = std::find_if(runningWorkersQueue.begin(), runningWorkersQueue.end(),
                              [&](const WorkerPtr& w) { return w->Url == url; });
  if (running == runningWorkersQueue.end()) return;
  WorkerPtr worker = *running;
  runningWorkersQueue.erase(running);
  worker->Stop();
  if (std::find(pausingWorkersQueue.begin(), pausingWorkersQueue.end(), worker) ==
      pausingWorkersQueue.end()) {
    pausingWorkersQueue.push_back(worker);
  }
  pausingSnapshots.push_back(DownloadUtil::WorkerToSnapShot(*worker));
}

void DownloadCore::ResumeWorker(std::string_view url) {
  // While the worker is still in the pausing list, the resume is only noted, once per URL.
  // RemoveCompletelyAbortedWorkerInPausedQueue calls this method again after emptying that list,
  // and the snapshot branch below then does the work.
  if (HasUrl(pausingWorkersQueue, url)) {
    if (std::find(waitingForResumeQueue.begin(), waitingForResumeQueue.end(), url) ==
        waitingForResumeQueue.end()) {
      waitingForResumeQueue.emplace_back(url);
    }
    return;
  }
  auto snap = std::find_if(pausingSnapshots.begin(), pausingSnapshots.end(),
                           [&](const WorkerPauseSnapShot& s) { return s.Url == url; });
  if (snap == pausingSnapshots.end()) return;
  // Moved out first, because the erase invalidates the iterator.
  WorkerPauseSnapShot snapshot = std::move(*snap);
  pausingSnapshots.erase(snap);
  ResumeFromSnapshot(std::move(snapshot));
}

void DownloadCore::FocusWorker(std::string_view urlBase, std::string_view urlDetail) {
  const std::string url = DownloadUtil::BuildFullUrl(urlBase, urlDetail);
  WorkerPtr focused = GetDownload(url);
  if (!focused) return;
  // A retry takes this priority along, and InsertWaiting then puts it at the end of the waiting
  // list, where the next start is taken from.
  focused->Priority = INT_MAX;
  // The flag is set only when something was paused, so a focus without pausable company causes no
  // mass resume later. These workers skip the pausing list, which lets ResumeWorker use their
  // snapshots at once. Removal follows in a second step, since erasing inside this loop would
  // invalidate its iterators.
  for (const WorkerPtr& worker : runningWorkersQueue) {
    if (worker == focused || !worker->CanPause()) continue;
    worker->Stop();
    hasPausedAllBySuperDownload = true;
    pausingSnapshots.push_back(DownloadUtil::WorkerToSnapShot(*worker));
  }
  // Workers that cannot pause keep running and stay listed, so their outcome is still reported.
  std::erase_if(runningWorkersQueue,
                [&](const WorkerPtr& w) { return w != focused && w->CanPause(); });
}

void DownloadCore::Stop() {
  try {
    for (const WorkerPtr& worker : runningWorkersQueue) worker->Stop();
  } catch (const std::exception& e) {
    ENGINE_LOG_EXCEPTION(engine_.log(), "{}", e.what());
  }
  // Outside the try block, so the lists are emptied even when a worker's Stop throws a
  // std::exception.
  pausingSnapshots.clear();
  waitingWorkersQueue.clear();
  runningWorkersQueue.clear();
  retryingWorkersQueue.clear();
  pausingWorkersQueue.clear();
  duplicateWorkersQueue.clear();
  waitingForResumeQueue.clear();
}

// Inserts before the first worker with a strictly higher priority. With 1, 5 and 9 waiting, a new
// 5 lands between the old 5 and the 9, and the start order becomes 9, new 5, old 5, 1.
void DownloadCore::InsertWaiting(const WorkerPtr& worker) {
  auto at = std::find_if(waitingWorkersQueue.begin(), waitingWorkersQueue.end(),
                         [&](const WorkerPtr& w) { return w->Priority > worker->Priority; });
  waitingWorkersQueue.insert(at, worker);
}

// When several duplicates share a freed URL, the first one moves to the waiting list and the
// others then find the URL taken there, so only one transfer results. The index advances only past
// entries that stay, because an erase shifts the next one into place.
void DownloadCore::DownloadDumplicateWorker() {
  for (std::size_t i = 0; i < duplicateWorkersQueue.size();) {
    const WorkerPtr worker = duplicateWorkersQueue[i];
    const std::string& url = worker->Url;
    if (HasUrl(runningWorkersQueue, url) || HasUrl(retryingWorkersQueue, url) ||
        HasUrl(waitingWorkersQueue, url) || HasUrl(pausingWorkersQueue, url)) {
      ++i;
      continue;
    }
    duplicateWorkersQueue.erase(duplicateWorkersQueue.begin() + static_cast<std::ptrdiff_t>(i));
    InsertWaiting(worker);
  }
}

// Events go out before anything leaves the running list. A success handler that asks for the same
// URL again therefore finds it still listed, and its request becomes a duplicate served in the
// same pass.
void DownloadCore::UpdateRunningWorker() {
  // A copy: callbacks may add, stop or pause downloads while the pass runs.
  scratchWorkers_.assign(runningWorkersQueue.begin(), runningWorkersQueue.end());
  for (const WorkerPtr& worker : scratchWorkers_) {
    // Read at the worker's turn, not when the copy is made, so a worker that an earlier callback
    // brought to Abort gets no events.
    if (worker->State() == WorkerState::Abort) continue;
    // Comes before the state checks so that pending progress is reported ahead of the success or
    // failure event.
    worker->InvokeProgressCallbackIfPossible();
    if (worker->State() == WorkerState::Complete) {
      TriggerDownloadSuccessEvent(*worker);
    } else if (worker->State() == WorkerState::Failed) {
      // At RetryCnt 0 the failure is final if the network was up at the previous update. If it was
      // not, the worker is retried anyway and its count drops to -1, hence the test for <= 0.
      if (worker->RetryCnt <= 0 && netReachableLastFrame) {
        TriggerDownloadFailEvent(*worker);
      } else if (std::find(retryingWorkersQueue.begin(), retryingWorkersQueue.end(), worker) ==
                 retryingWorkersQueue.end()) {
        // The search above matters after a pass that threw: the worker is then still in both
        // lists, is polled again, and would otherwise be queued for two retries.
        retryingWorkersQueue.push_back(worker);
      }
    }
  }
  scratchWorkers_.clear();
  std::erase_if(runningWorkersQueue, IsDone);
}

// Each retry is a new Download call with the old worker's data and handlers, so a pointer kept
// from the first attempt does not follow it; GetDownload finds the current worker by URL.
void DownloadCore::RetryWorkersInRetryingQueue() {
  scratchDuplicates_.swap(retryingWorkersQueue);
  for (const WorkerPtr& old : scratchDuplicates_) {
    // A first failure still has the full DefaultMaxRetryCnt and logs 1; the next has one less and
    // logs 2.
    ENGINE_LOG_INFO(engine_.log(), "{} download failed {} times, add to retry queue", old->Url,
                    DownloadConstants::DefaultMaxRetryCnt + 1 - old->RetryCnt);
    WorkerPtr retry = Download(old->UrlBase, old->UrlDetail, old->LocalPath, old->Priority,
                               old->UpdateHandler, old->SuccessHanlder, old->FailHandler);
    if (!retry) continue;
    // Download has just set the count to the default, so the reduced value must be written
    // afterwards; without it the retries would not run out.
    retry->RetryCnt = old->RetryCnt - 1;
    retry->ID = old->ID;
  }
  scratchDuplicates_.clear();
}

void DownloadCore::StartDownloadIfAnyThreadIsAvailable() {
  // The cast keeps the comparison signed, so a limit of zero or below starts nothing. With a limit
  // of 5 and 3 running, up to two workers start.
  while (static_cast<int>(runningWorkersQueue.size()) < maxRunningWorkerCnt &&
         !waitingWorkersQueue.empty()) {
    WorkerPtr worker = std::move(waitingWorkersQueue.back());
    waitingWorkersQueue.pop_back();
    // Listed before DoDownload, so a worker whose start throws is still polled by the next update.
    runningWorkersQueue.push_back(worker);
    worker->DoDownload();
  }
}

void DownloadCore::RemoveCompletelyAbortedWorkerInPausedQueue() {
  scratchUrls_.clear();
  for (const WorkerPtr& worker : pausingWorkersQueue) scratchUrls_.push_back(worker->Url);
  // Must be emptied before the loop: ResumeWorker would otherwise find the URL here and merely
  // note the resume again. The URLs were copied because the loop still needs them.
  pausingWorkersQueue.clear();
  for (const std::string& url : scratchUrls_) {
    auto waiting = std::find(waitingForResumeQueue.begin(), waitingForResumeQueue.end(), url);
    if (waiting == waitingForResumeQueue.end()) continue;
    waitingForResumeQueue.erase(waiting);
    ResumeWorker(url);
  }
  scratchUrls_.clear();
}

void DownloadCore::ResumeAllPausedDownloads() {
  std::vector<WorkerPauseSnapShot> snapshots;
  snapshots.swap(pausingSnapshots);
  for (WorkerPauseSnapShot& snap : snapshots) {
    if (!snap.empty()) ResumeFromSnapshot(std::move(snap));
  }
  pausingSnapshots.clear();
  hasPausedAllBySuperDownload = false;
}

// For a download paused at 40, events up to and including 40 are swallowed and 41 is the first to
// reach the handler. The new worker also starts with the full number of retries, since Download
// sets it.
void DownloadCore::ResumeFromSnapshot(WorkerPauseSnapShot snapshot) {
  // A resumed download reports only progress beyond the point where it was paused.
  DownloadUpdateHandler filter = [handler = snapshot.UpdateHandler, floor = snapshot.Progress](
                                     const DownloadProgressChangedEventArg& e) {
    if (handler && e.Progress > floor) handler(e);
  };
  WorkerPtr worker =
      Download(snapshot.UrlBase, snapshot.UrlDetail, snapshot.LocalPath, snapshot.Priority,
               std::move(filter), snapshot.SuccessHanlder, snapshot.FailHandler);
  if (worker) worker->ID = snapshot.ID;
}

// The caller's scratch copy keeps the worker alive, even if a handler stops this download and the
// running list drops it.
void DownloadCore::TriggerDownloadSuccessEvent(DownloadWorker& worker) {
  if (worker.SuccessHanlder) {
    worker.SuccessHanlder(
        DownloadSuccessedEventArg(worker.ID, worker.Url, worker.LocalPath, worker.Size()));
  }
  for (std::size_t i = 0; i < duplicateWorkersQueue.size();) {
    // Held as a copy because the handler may change the list. The entry is searched for again
    // afterwards, as its index may have moved; if a handler already removed it, the loop goes on
    // at the same index.
    const WorkerPtr duplicate = duplicateWorkersQueue[i];
    if (duplicate->Url != worker.Url) {
      ++i;
      continue;
    }
    if (duplicate->SuccessHanlder) {
      duplicate->SuccessHanlder(DownloadSuccessedEventArg(duplicate->ID, duplicate->Url,
                                                          worker.LocalPath, worker.Size()));
    }
    // Served: it leaves the list only now, so a handler that threw is called again next time.
    auto served = std::find(duplicateWorkersQueue.begin(), duplicateWorkersQueue.end(), duplicate);
    if (served == duplicateWorkersQueue.end()) continue;
    i = static_cast<std::size_t>(served - duplicateWorkersQueue.begin());
    duplicateWorkersQueue.erase(served);
  }
}

// Duplicates fail together with the worker instead of starting a transfer of their own. Sizes and
// error come from the worker, but unlike on success each duplicate is given its own LocalPath.
void DownloadCore::TriggerDownloadFailEvent(DownloadWorker& worker) {
  if (worker.FailHandler) {
    worker.FailHandler(DownloadFailedEventArg(worker.ID, worker.Url, worker.LocalPath,
                                              worker.DownloadedSize, worker.Size(),
                                              DownloadUtil::ExceptionToError(worker.ErrorMsg)));
  }
  for (std::size_t i = 0; i < duplicateWorkersQueue.size();) {
    const WorkerPtr duplicate = duplicateWorkersQueue[i];
    if (duplicate->Url != worker.Url) {
      ++i;
      continue;
    }
    if (duplicate->FailHandler) {
      duplicate->FailHandler(DownloadFailedEventArg(
          duplicate->ID, duplicate->Url, duplicate->LocalPath, worker.DownloadedSize, worker.Size(),
          DownloadUtil::ExceptionToError(worker.ErrorMsg)));
    }
    auto served = std::find(duplicateWorkersQueue.begin(), duplicateWorkersQueue.end(), duplicate);
    if (served == duplicateWorkersQueue.end()) continue;
    i = static_cast<std::size_t>(served - duplicateWorkersQueue.begin());
    duplicateWorkersQueue.erase(served);
  }
}

bool DownloadCore::HasUrl(const std::vector<WorkerPtr>& list, std::string_view url) {
  return std::any_of(list.begin(), list.end(), [&](const WorkerPtr& w) { return w->Url == url; });
}
