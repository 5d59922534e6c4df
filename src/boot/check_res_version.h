#pragma once

#include <memory>
#include <string>

#include "boot/startup_task.h"

namespace engine {
class Engine;
}  // namespace engine

class CheckUpdateHttpRequest;
struct OutputStruct;
struct VersionData;

// The second startup task: posts the local versions to the game server and acts on its answer.
//
//   code 0, forceUpdate            the forced-update dialog ("UPDATE" opens the store link); the
//                                  startup stays here
//   code 0, another bigVersion     the new-version window: closing it goes on with the hot-fix
//                                  check, its update button opens the store link
//   code 0 otherwise               the hot-fix check, then the task is finished
//   code 2 (every transport        the error dialog "Network error, please try again later."
//   problem)                       whose button asks again
//   code 1, 1001, 1002, others     the error dialog with the code's text, whose button quits
//
// The hot-fix check tells the download task (need_update_res, update_res_url, md5 on the
// workflow) whether a resource package is to be fetched. Without the loading scene the task is
// skipped.
class CheckResVersion : public StartupTask {
 public:
  static constexpr const char* kNetworkError = "Network error, please try again later.";
  static constexpr const char* kMaintenance = "System maintenance, please wait.";
  static constexpr const char* kNewVersion =
      "New version found, please update to enjoy the new feature! ";

  explicit CheckResVersion(GameStartupWorkflow& workflow);
  ~CheckResVersion() override;

  // The data directory, taken at construction.
  std::string output_dir;
  std::string url;

  void Start() override;
  void Tick() override;

  // Acts on the server's answer (the table above).
  void GetUpdateHttpCompleted(const OutputStruct& outputStruct);
  // Schedules the resource download when the server has a package and hot updates are on, then
  // finishes the task.
  void CheckHotFix(const VersionData& data);

  // Opens the store link, AppConst::HTTP_SERVER_IP followed by "version/gotoAppStore".
  static void OpenAppStore(engine::Engine& engine);

 private:
  engine::Engine& engine() const;

  std::shared_ptr<CheckUpdateHttpRequest> request_;
  // Dialog actions may outlive the task; they hold this weakly and do nothing once it is gone.
  std::shared_ptr<CheckResVersion*> self_;
};
