/*
 * Feeds unpacking jobs one at a time to worker threads and reports their results from the frame
 * loop. A job moves from the queue into currentZipper_, is started there, polled by Update, then
 * taken out, reported and destroyed. The worker touches only its own job, so the queue has no lock
 * and must be used from the thread that runs Update.
 */
#include "boot/unzip_manager.h"

#include <algorithm>

#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "boot"

UnzipManager::UnzipManager() = default;

UnzipManager::~UnzipManager() {
  // The registered counter reads the queue and the current job, so it is withdrawn before they are
  // destroyed.
  pendingWork_.Reset();
}

void UnzipManager::Unzip(const std::string& src, const std::string& dst,
                         Unzipper::SuccessCallback onSuccess, Unzipper::FailCallback onFail,
                         Unzipper::UpdateCallback onUpdate) {
  UnzipUpdate(src, dst, {}, std::move(onSuccess), std::move(onFail), std::move(onUpdate));
}

void UnzipManager::UnzipUpdate(const std::string& src, const std::string& dst,
                               Unzipper::Records records, Unzipper::SuccessCallback onSuccess,
                               Unzipper::FailCallback onFail, Unzipper::UpdateCallback onUpdate) {
  const bool queued = std::any_of(zippers_.begin(), zippers_.end(), [&](const auto& job) {
    return job->Src == src && job->Dst == dst;
  });
  if (queued) return;
  if (!pendingWork_.registered()) {
    // Two queued jobs and one running count as 3.
    pendingWork_ = engine().Service<engine::PendingWork>().Register(
        "unzip", [this] { return zippers_.size() + (currentZipper_ ? 1u : 0u); });
  }
  zippers_.push_back(std::make_unique<Unzipper>(src, dst, std::move(onSuccess), std::move(onFail),
                                                std::move(onUpdate)));
  // Must be set before Start, because the worker reads it; Start is only called from a later
  // Update.
  zippers_.back()->LastRecords = std::move(records);
}

void UnzipManager::Update() {
  if (currentZipper_) {
    // Pairs with the release store at the end of Unzipper::Run, which makes Error readable here.
    if (currentZipper_->Complete.load(std::memory_order_acquire)) {
      currentZipper_->Join();
      // Taken out first: a callback may queue another job or look at the manager.
      const std::unique_ptr<Unzipper> done = std::move(currentZipper_);
      if (done->Error.empty()) {
        if (done->OnSuccess) done->OnSuccess(done->Src);
      } else {
        ENGINE_LOG_EXCEPTION(engine().log(), "unzip {} failed: {}", done->Src, done->Error);
        if (done->OnFail) done->OnFail(done->Error);
      }
    } else if (currentZipper_->OnUpdate) {
      // A 1000-byte archive gives a total of 1500, so 750 bytes written report 0.5. The total is 0
      // until the worker has opened the archive, hence the guard.
      const auto total = currentZipper_->TotalZipSize.load(std::memory_order_relaxed);
      const auto written = currentZipper_->UnzipSize.load(std::memory_order_relaxed);
      currentZipper_->OnUpdate(total > 0 ? static_cast<float>(written) / static_cast<float>(total)
                                         : 0.0f);
    }
    return;
  }
  if (!zippers_.empty()) {
    currentZipper_ = std::move(zippers_.front());
    zippers_.pop_front();
    currentZipper_->Start();
  }
}
