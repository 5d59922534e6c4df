/*
 * Asks the server about the installed version and decides how the startup goes on. Start sends the
 * request, and the answer comes back to GetUpdateHttpCompleted, which either stops at a dialog or
 * goes on to CheckHotFix. CheckHotFix writes the download decision into the workflow and finishes
 * the task. Tick has nothing to do, as the request's callback and the dialog buttons drive the
 * steps.
 */
#include "boot/check_res_version.h"

#include <functional>

#include "boot/check_update_http_request.h"
#include "boot/game_manager.h"
#include "boot/game_startup_workflow.h"
#include "boot/new_version_window.h"
#include "boot/version_reader.h"
#include "common/app_const.h"
#include "platform/core/engine.h"
#include "script/util.h"

#define ENGINE_LOG_DOMAIN "boot"

namespace {

// Wraps a member call so that it runs only while the task lives.
std::function<void()> WhileAlive(const std::shared_ptr<CheckResVersion*>& self,
                                 std::function<void(CheckResVersion&)> action) {
  // The closure must hold only the weak pointer. A strong one would keep the cell alive after the
  // task, and the check below would then pass with a dangling CheckResVersion* inside.
  std::weak_ptr<CheckResVersion*> weak = self;
  return [weak, action = std::move(action)] {
    if (std::shared_ptr<CheckResVersion*> task = weak.lock()) action(**task);
  };
}

}  // namespace

// self_ owns a cell holding the task's address, not the task itself. The cell goes away with the
// task, which is how a failed lock tells callbacks that the task is gone.
CheckResVersion::CheckResVersion(GameStartupWorkflow& workflow)
    : StartupTask(workflow, "版本验证", 1), self_(std::make_shared<CheckResVersion*>(this)) {
  output_dir = Util::DataPath(engine());
}

CheckResVersion::~CheckResVersion() = default;

engine::Engine& CheckResVersion::engine() const {
  return workflow.gm.engine();
}

void CheckResVersion::Start() {
  engine::Engine& e = engine();
  const int resourceVersion = VersionReader::Version(e);
  const std::string& appVersion = e.application().version();
  ENGINE_LOG_INFO(e.log(), "ip:{}本地大版本：{} 本地小版本：{}", AppConst::HTTP_SERVER_IP,
                  appVersion, resourceVersion);
  if (!workflow.gm.StartFromLoadingScene) {
    ENGINE_LOG_INFO(e.log(), "skip");
    TaskSkip();
    return;
  }
  // A retry replaces (and so abandons) the previous attempt.
  request_ = std::make_shared<CheckUpdateHttpRequest>(
      e, [weak = std::weak_ptr<CheckResVersion*>(self_)](const OutputStruct& answer) {
        if (auto task = weak.lock()) (*task)->GetUpdateHttpCompleted(answer);
      });
  // The data must be set before doRequest, which builds the form from it.
  request_->SetRequestData(AppConst::APPID(e), appVersion, resourceVersion);
  request_->doRequest();
}

void CheckResVersion::Tick() {}

void CheckResVersion::GetUpdateHttpCompleted(const OutputStruct& outputStruct) {
  engine::Engine& e = engine();
  ENGINE_LOG_INFO(e.log(), "进来这里3");
  const std::string& appVersion = e.application().version();
  // Captures the engine and not the task, so the store link still opens after the task has ended.
  const auto openStore = [&e] { OpenAppStore(e); };
  switch (outputStruct.code) {
    case 0: {
      const VersionData& data = outputStruct.data;
      // Tested before the versions are compared, so a forced update applies even when bigVersion
      // equals the installed version.
      if (data.forceUpdate) {
        workflow.OnTaskForceUpdate(*this, AppConst::ForceUpdateTip, "UPDATE", openStore);
        return;
      }
      ENGINE_LOG_INFO(e.log(), "服务器大版本：{} 本地大版本：{}", data.bigVersion, appVersion);
      // This is plain string inequality, not an ordering: with "1.2.0" installed, both "1.1.0" and
      // "1.2" count as another version.
      if (data.bigVersion != appVersion) {
        if (NewVersionWindow* window = NewVersionWindow::Instance(e)) {
          // The closure copies data, because the answer is a local of the request's handler and is
          // gone by the time a button is pressed.
          window->Show(WhileAlive(self_, [data](CheckResVersion& task) { task.CheckHotFix(data); }),
                       openStore);
          return;
        }
        // Nobody to ask: going on is what closing the window would do.
        ENGINE_LOG_WARNING(e.log(), "no new-version window to offer version {}", data.bigVersion);
      }
      CheckHotFix(data);
      return;
    }
    // Shows the same text as a transport problem, but passes no retry action.
    case 1:
      workflow.OnTaskError(*this, kNetworkError);
      return;
    case CheckUpdateHttpRequest::kTransportProblem:
      // The retry runs Start from the top, so the versions are read again and a new request is
      // made.
      workflow.OnTaskError(*this, kNetworkError,
                           WhileAlive(self_, [](CheckResVersion& task) { task.Start(); }));
      return;
    case 1001:
      workflow.OnTaskError(*this, kMaintenance);
      return;
    case 1002:
      workflow.OnTaskError(*this, kNewVersion);
      return;
    default:
      workflow.OnTaskError(
          *this, "System error " + std::to_string(outputStruct.code) + ", please reload game.");
      return;
  }
}

// With hasUpdate true but HotUpdate off, need_update_res becomes false while update_res_url and
// md5 keep their old values, so those two mean something only when the flag is true.
void CheckResVersion::CheckHotFix(const VersionData& data) {
  if (data.hasUpdate && AppConst::HotUpdate) {
    workflow.need_update_res = true;
    workflow.update_res_url = data.packageUrl;
    workflow.md5 = data.md5;
  } else {
    workflow.need_update_res = false;
  }
  // Comes last, because the workflow may move on to the tasks that read the fields set above.
  workflow.OnTaskFinish(*this, false);
}

// The parts are joined without a separator, so HTTP_SERVER_IP has to end with a slash.
void CheckResVersion::OpenAppStore(engine::Engine& engine) {
  engine.application().OpenURL(AppConst::HTTP_SERVER_IP + "version/gotoAppStore");
}
