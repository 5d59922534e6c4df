/*
 * Ties the download core to the component life cycle and passes calls on to it. Set-up creates the
 * core, each frame polls it while it has work, and destruction stops and frees it. Operations
 * reach the core through CoreOrLog, so they must cope with null before set-up and after
 * destruction. An optional debugger panel is held by instance ID and hears of outcomes through
 * wrapped handlers.
 */
#include "download/download_manager.h"

#include <utility>

#include "download/download_debugger.h"
#include "platform/core/engine.h"
#include "platform/net/http_client.h"

#define ENGINE_LOG_DOMAIN "download"

void DownloadManager::GameSetup() {
  Singleton::GameSetup();
  try {
    // If this throws, core_ stays null and later operations take the path without a core.
    engine().Service<engine::HttpClient>().SetMaxConnectionsPerServer(kMaxConnectionsPerServer);
    core_ = std::make_unique<DownloadCore>(engine(), kMaxConnectionsPerServer - 1);
    core_->Start();
  } catch (const std::exception& e) {
    ENGINE_LOG_EXCEPTION(engine().log(), "{}", e.what());
  }
}

void DownloadManager::GameDestroy() {
  if (core_) {
    // Needed before the reset, because the core's defaulted destructor does not call Stop itself.
    core_->Stop();
    core_.reset();
  }
  Singleton::GameDestroy();
}

void DownloadManager::Update() {
  if (!core_ || !core_->NeedUpdate()) return;
  // Any reachability other than None counts as online. While the core is idle this line is not
  // reached, so its remembered network state stays as it was.
  core_->Update(engine().application().internetReachability() != engine::Reachability::None);
}

DownloadCore::WorkerPtr DownloadManager::Download(const std::string& urlBase,
                                                  const std::string& urlDetail,
                                                  const std::string& localPath, int priority,
                                                  DownloadUpdateHandler onUpdate,
                                                  DownloadSuccessHandler onSuccess,
                                                  DownloadFailHandler onFail) {
  if (DownloadDebugger* panel = debugger()) {
    // Events are filed under e.Url, so they land in this entry only if that string equals this
    // concatenation.
    panel->AddDownload(urlBase + urlDetail);
    const int panelId = panel->instanceId();
    engine::Engine* owner = &engine();
    // The handler keeps the panel's ID, not its pointer, because the panel may be gone before the
    // download ends; a failed lookup or cast gives null and is skipped. The caller's handler is
    // moved into the closure before the assignment, so the wrapper does not call itself. The
    // engine must outlive the handler.
    onSuccess = [owner, panelId, inner = std::move(onSuccess)](const DownloadSuccessedEventArg& e) {
      if (inner) inner(e);
      if (auto* p = dynamic_cast<DownloadDebugger*>(owner->ComponentById(panelId))) {
        p->OnDownloadSuccess(e);
      }
    };
    onFail = [owner, panelId, inner = std::move(onFail)](const DownloadFailedEventArg& e) {
      if (inner) inner(e);
      if (auto* p = dynamic_cast<DownloadDebugger*>(owner->ComponentById(panelId))) {
        p->OnDownloadFail(e);
      }
    };
  }
  DownloadCore* core = CoreOrLog();
  if (core == nullptr) return nullptr;
  return core->Download(urlBase, urlDetail, localPath, priority, std::move(onUpdate),
                        std::move(onSuccess), std::move(onFail));
}

bool DownloadManager::RepalceCallBackOfDownload(const std::string& url,
                                                DownloadUpdateHandler onUpdate,
                                                DownloadSuccessHandler onSuccess,
                                                DownloadFailHandler onFail) {
  DownloadCore* core = CoreOrLog();
  return core != nullptr && core->RepalceCallBackOfDownload(
                                url, std::move(onUpdate), std::move(onSuccess), std::move(onFail));
}

std::optional<DownloadQueryResult> DownloadManager::QueryDownloadState(const std::string& url) {
  DownloadCore* core = CoreOrLog();
  if (core == nullptr) return std::nullopt;
  return core->QueryDownloadState(url);
}

void DownloadManager::PauseDownload(const std::string& url) {
  if (DownloadCore* core = CoreOrLog()) core->PauseWorker(url);
}

void DownloadManager::ResumeDownload(const std::string& url) {
  if (DownloadCore* core = CoreOrLog()) core->ResumeWorker(url);
}

void DownloadManager::StopDownload(const std::string& url) {
  if (DownloadCore* core = CoreOrLog()) core->StopWorker(url);
}

// Starts no new download: the URL must already be waiting or running, otherwise nothing happens.
void DownloadManager::StartImmediately(const std::string& urlBase, const std::string& urlDetail) {
  if (DownloadCore* core = CoreOrLog()) core->FocusWorker(urlBase, urlDetail);
}

void DownloadManager::ShowOrHideDebuggerGUI() {
  if (DownloadDebugger* panel = debugger()) panel->showGUI = !panel->showGUI;
}

// ID 0 stands for no panel. The destroyed() test also rejects a component that the lookup still
// returns after its destruction.
DownloadDebugger* DownloadManager::debugger() const {
  if (debuggerId_ == 0) return nullptr;
  auto* panel = dynamic_cast<DownloadDebugger*>(engine().ComponentById(debuggerId_));
  return panel != nullptr && !panel->destroyed() ? panel : nullptr;
}

// Takes no ownership; passing null detaches the panel.
void DownloadManager::SetDebugger(DownloadDebugger* debugger) {
  debuggerId_ = debugger != nullptr ? debugger->instanceId() : 0;
}

DownloadCore* DownloadManager::CoreOrLog() const {
  if (!core_) ENGINE_LOG_EXCEPTION(engine().log(), "DownloadManager has no download core");
  return core_.get();
}
