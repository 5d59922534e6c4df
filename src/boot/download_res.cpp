#include "boot/download_res.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "boot/game_manager.h"
#include "boot/game_startup_workflow.h"
#include "boot/unzip_manager.h"
#include "boot/version_reader.h"
#include "download/assets_manager.h"
#include "download/download_manager.h"
#include "platform/core/engine.h"
#include "script/util.h"

#define ENGINE_LOG_DOMAIN "boot"

namespace fs = std::filesystem;

namespace {

// Wraps a callback so that it reaches the task only while the task lives and `attempt` is
// still the one it waits for.
template <class Arg>
std::function<void(Arg)> ForAttempt(const std::shared_ptr<DownloadRes*>& self, const int& current,
                                    int attempt, void (DownloadRes::*handler)(Arg)) {
  std::weak_ptr<DownloadRes*> weak = self;
  const int* counter = &current;
  return [weak, counter, attempt, handler](Arg arg) {
    std::shared_ptr<DownloadRes*> task = weak.lock();
    // The counter belongs to the task, so it is only read while the task is alive.
    if (task && *counter == attempt) ((*task)->*handler)(arg);
  };
}

}  // namespace

DownloadRes::DownloadRes(GameStartupWorkflow& workflow)
    : StartupTask(workflow, "更新下载", 12), self_(std::make_shared<DownloadRes*>(this)) {}

DownloadRes::~DownloadRes() = default;

engine::Engine& DownloadRes::engine() const {
  return workflow.gm.engine();
}

void DownloadRes::Start() {
  if (workflow.gm.StartFromLoadingScene && workflow.need_update_res &&
      !workflow.update_res_url.empty()) {
    workflow.SetDownloadingTip();
    DownloadFromServer();
    return;
  }
  TaskSkip();
}

void DownloadRes::Tick() {}

void DownloadRes::DownloadFromServer() {
  engine::Engine& e = engine();
  const int attempt = ++attempt_;
  AssetsManager* assets = AssetsManager::Instance(engine());
  const std::string& url = workflow.update_res_url;
  if (assets == nullptr || assets->assetsStorage == nullptr ||
      (DownloadManager::Instance(engine()) == nullptr && !assets->Exist("", url))) {
    // The assets manager would only log this and call nothing back: the startup would hang.
    ENGINE_LOG_ERROR(e.log(), "下载出错，信息：{}",
                     assets == nullptr                  ? "no assets manager"
                     : assets->assetsStorage == nullptr ? "the assets manager has no storage"
                                                        : "no download manager");
    ShowRetry([](DownloadRes& task) { task.DownloadFromServer(); });
    return;
  }
  assets->Get("", url, kPriority,
              ForAttempt<const DownloadSuccessedEventArg&>(self_, attempt_, attempt,
                                                           &DownloadRes::OnDownloadSuccess),
              ForAttempt<const DownloadFailedEventArg&>(self_, attempt_, attempt,
                                                        &DownloadRes::OnDownloadError),
              ForAttempt<const DownloadProgressChangedEventArg&>(self_, attempt_, attempt,
                                                                 &DownloadRes::OnDownloadProgress));
  workflow.OnProgress(*this, 0);
}

void DownloadRes::OnDownloadProgress(const DownloadProgressChangedEventArg& arg) {
  // Kept inside the task's share whatever the event says.
  workflow.OnProgress(*this, std::clamp(arg.Progress, 0, 100));
}

void DownloadRes::OnDownloadError(const DownloadFailedEventArg& arg) {
  ENGINE_LOG_ERROR(engine().log(), "下载出错，信息：{}", arg.Error.ErrorMsg);
  ShowRetry([](DownloadRes& task) { task.DownloadFromServer(); });
}

void DownloadRes::OnDownloadSuccess(const DownloadSuccessedEventArg& arg) {
  engine::Engine& e = engine();
  ENGINE_LOG_INFO(e.log(), "下载成功，路径：{}", arg.LocalPath);
  if (!workflow.md5.empty()) {
    std::string digest;
    try {
      digest = Util::md5file(arg.LocalPath);
    } catch (const std::exception& error) {
      // Left to escape, this would reach the download engine, which calls a throwing handler
      // again in every frame.
      ENGINE_LOG_ERROR(e.log(), "{}", error.what());
      RejectPackage(arg.LocalPath);
      return;
    }
    if (digest != workflow.md5) {
      ENGINE_LOG_ERROR(e.log(), "大厅包MD5校验失败！");
      RejectPackage(arg.LocalPath);
      return;
    }
  }
  std::error_code error;
  fs::create_directories(Util::DataPath(e), error);
  DecompressZip(arg.LocalPath);
}

void DownloadRes::DecompressZip(const std::string& localPath) {
  engine::Engine& e = engine();
  const int attempt = ++attempt_;
  package_ = localPath;
  const std::string dataPath = Util::DataPath(e);
  ENGINE_LOG_INFO(e.log(), "开始解压：{}", dataPath);
  std::error_code error;
  fs::create_directories(dataPath, error);
  // A folder that cannot be made is reported by the unpacking itself.
  UnzipManager* unzip = UnzipManager::Instance(engine());
  if (unzip == nullptr) {
    ENGINE_LOG_ERROR(e.log(), "解压失败：{}", "no UnzipManager");
    ShowRetry([](DownloadRes& task) { task.RetryUnpack(); });
    return;
  }
  // The version records go last: until then they name the version that was there before.
  Unzipper::Records records;
  records.entries.push_back(std::string("lua/") + VersionReader::kRecordName + ".txt");
  records.files.emplace_back(VersionReader::kGameVersionFile, e.application().version());
  unzip->UnzipUpdate(
      localPath, dataPath, std::move(records),
      ForAttempt<const std::string&>(self_, attempt_, attempt, &DownloadRes::OnUnzipSuccess),
      ForAttempt<const std::string&>(self_, attempt_, attempt, &DownloadRes::OnUnzipFail),
      ForAttempt<float>(self_, attempt_, attempt, &DownloadRes::OnUnzipProgress));
}

void DownloadRes::OnUnzipSuccess(const std::string& zipPath) {
  engine::Engine& e = engine();
  ENGINE_LOG_INFO(e.log(), "解压完成");
  // "game.version" was the last file of the unpacking's commit.
  ENGINE_LOG_INFO(e.log(), "保存当前版本信息：{}", e.application().version());
  AssetsManager* assets = AssetsManager::Instance(engine());
  if (assets != nullptr && assets->assetsStorage != nullptr) {
    assets->assetsStorage->InitFileInfo();
  } else {
    ENGINE_LOG_WARNING(e.log(), "no assets storage to re-read after unpacking");
  }
  std::error_code error;
  if (fs::exists(zipPath, error)) {
    fs::remove(zipPath, error);
    if (error) {
      ENGINE_LOG_WARNING(e.log(), "cannot delete {}: {}", zipPath, error.message());
    }
  }
  package_.clear();
  workflow.OnTaskFinish(*this, false);
}

void DownloadRes::OnUnzipFail(const std::string& error) {
  ENGINE_LOG_ERROR(engine().log(), "解压失败：{}", error);
  ShowRetry([](DownloadRes& task) { task.RetryUnpack(); },
            error.starts_with(Unzipper::kNoSpace) ? kNoSpaceError : kDownloadError);
}

void DownloadRes::OnUnzipProgress(float /*progress*/) {
  // The bar stays at the download's last value while the package is unpacked.
}

void DownloadRes::ShowRetry(std::function<void(DownloadRes&)> retry, const char* text) {
  std::weak_ptr<DownloadRes*> weak = self_;
  workflow.OnTaskError(*this, text, [weak, retry = std::move(retry)] {
    if (std::shared_ptr<DownloadRes*> task = weak.lock()) retry(**task);
  });
}

void DownloadRes::RejectPackage(const std::string& localPath) {
  ShowRetry([localPath](DownloadRes& task) {
    // Otherwise the assets manager answers the retry with the same file from its storage.
    std::error_code error;
    fs::remove(localPath, error);
    if (error) {
      ENGINE_LOG_WARNING(task.engine().log(), "cannot delete {}: {}", localPath, error.message());
    }
    task.DownloadFromServer();
  });
}

void DownloadRes::RetryUnpack() {
  std::error_code error;
  if (!package_.empty() && fs::is_regular_file(package_, error)) {
    DecompressZip(package_);
  } else {
    DownloadFromServer();
  }
}
