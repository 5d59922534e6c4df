/*
 * Boots the game from one component. Awake repairs the data directory, then queues the startup
 * tasks and starts the first, and Update ticks the queue until OnResInitFinish drops it. From
 * there a routine polls the resource manager once per frame and hands over to the Lua manager.
 * Managers are looked up by name at the moment of use, so an absent one is logged, waited for or
 * passed over instead of being dereferenced.
 */
#include "boot/game_manager.h"

#include "boot/advertising_identifier_init.h"
#include "boot/check_res_version.h"
#include "boot/download_res.h"
#include "boot/extract_resource.h"
#include "boot/game_startup_workflow.h"
#include "boot/preload.h"
#include "boot/sdk_init.h"
#include "boot/staged_update.h"
#include "boot/start_lua_logic.h"
#include "common/app_const.h"
#include "platform/core/engine.h"
#include "platform/core/scene_manager.h"
#include "script/lua_manager.h"
#include "script/resource_manager.h"
#include "script/util.h"
#include "services/attribution_helper.h"
#include "services/cloud_services_helper.h"
#include "services/sdk_util.h"
#include "services/social_util.h"

#define ENGINE_LOG_DOMAIN "boot"

bool GameManager::is_first_open = false;

namespace {

bool IsPhone(const engine::Application& app) {
  return app.platform() == engine::Platform::Android || app.platform() == engine::Platform::IPhone;
}

// An update or extraction that the last run left half committed is finished, or undone, before
// anything reads the data directory or its version records.
void RecoverDataDirectory(engine::Engine& e) {
  const std::string dataPath = Util::DataPath(e);
  // A failed recovery is logged and goes no further: startup continues with the data directory as
  // it stands.
  try {
    switch (StagedUpdate(dataPath).Recover()) {
      case StagedUpdate::Recovery::Nothing:
        break;
      case StagedUpdate::Recovery::Discarded:
        ENGINE_LOG_INFO(e.log(), "removed an unfinished update next to {}", dataPath);
        break;
      case StagedUpdate::Recovery::Finished:
        ENGINE_LOG_WARNING(e.log(), "finished the update of {} that the last run left", dataPath);
        break;
      case StagedUpdate::Recovery::RolledBack:
        ENGINE_LOG_WARNING(e.log(), "undid the update of {} that the last run left", dataPath);
        break;
    }
  } catch (const StagingError& error) {
    ENGINE_LOG_ERROR(e.log(), "cannot recover the update of {}: {}", dataPath, error.what());
  }
}

}  // namespace

GameManager::GameManager() = default;

// Defaulted here and not in the header, because unique_ptr needs the complete GameStartupWorkflow
// to delete it and the header only declares the name.
GameManager::~GameManager() = default;

void GameManager::Awake() {
  engine::Engine& e = engine();
  // Has to be set before the workflow starts: SetProgressPercent reads it and reports nothing to
  // the loading scene when it is false.
  StartFromLoadingScene = e.scenes().activeSceneName() == "SceneMain";
  e.log().SetEnabled(false);
  RecoverDataDirectory(e);
  if (!StartFromLoadingScene) ENGINE_LOG_ERROR(e.log(), "Not Start From Loading Scene!!!!!!");

  ENGINE_LOG_WARNING(e.log(), "开发模式 = {}", AppConst::DevMode ? "True" : "False");
  e.KeepAcrossLoads(sceneObject());
  e.application().SetNeverSleep(true);
  SocialUtil::Instance(e).Init();
  if (e.application().isMobilePlatform()) CloudServicesHelper::CloudServicesInitAsync(e);

  // Tasks run in the order they are added. They hold a reference to the workflow, and the workflow
  // holds one to this manager, so neither may outlive its owner.
  workflow = std::make_unique<GameStartupWorkflow>(*this);
  workflow->AddTask(std::make_unique<ExtractResource>(*workflow));
  workflow->AddTask(std::make_unique<CheckResVersion>(*workflow));
  workflow->AddTask(std::make_unique<DownloadRes>(*workflow));
  workflow->AddTask(std::make_unique<Preload>(*workflow));
  workflow->AddTask(std::make_unique<SdkInit>(*workflow));
  workflow->AddTask(std::make_unique<AdvertisingIdentifierInit>(*workflow));
  workflow->AddTask(std::make_unique<StartLuaLogic>(*workflow));
  // Starts the first task before it returns, so the recovery above must be done and the list
  // complete by now; the shares are computed from the tasks present at this call.
  workflow->StartFlow();
}

void GameManager::Start() {
  if (IsPhone(engine().application())) {
    SdkUtil::InitHelpDesk(engine());
    AttributionHelper::Init(engine());
  }
}

void GameManager::Update() {
  if (workflow) workflow->Tick();
}

void GameManager::InitResManager() {
  // This only asks for the initialisation. Whether it is complete is found out later, by polling
  // IsInitialized in WaitForResourcesThenStartScripts.
  if (auto* resources = ManagerByName<ResourceManager>("ResourceManager")) {
    resources->Initialize(AppConst::AssetDir, nullptr);
  } else {
    ENGINE_LOG_ERROR(engine().log(), "no resource manager to initialise");
  }
}

void GameManager::OnResInitFinish() {
  if (workflow) {
    workflow->OnAllTaskFinish();
    // Frees the tasks the workflow still holds as well, finished ones included, so references to
    // them end here.
    workflow.reset();
  }
  // The routine runs on this component and not on the workflow, so it outlives the reset above. A
  // call with no workflow skips only the teardown and still starts it.
  StartRoutine(WaitForResourcesThenStartScripts());
}

engine::Routine GameManager::WaitForResourcesThenStartScripts() {
  for (;;) {
    // Looked up again each frame, so no pointer is kept across the suspension and a manager
    // registered late is still picked up. While there is none, the loop keeps waiting without
    // logging.
    auto* resources = ManagerByName<ResourceManager>("ResourceManager");
    if (resources != nullptr && resources->IsInitialized()) {
      if (auto* lua = ManagerByName<LuaManager>("LuaManager")) {
        lua->InitStart();
      } else {
        ENGINE_LOG_ERROR(engine().log(), "no Lua manager to start the scripts");
      }
      // Ends after one attempt, whether or not a Lua manager was found.
      co_return;
    }
    co_await engine::NextFrame{};
  }
}

engine::RoutineHandle GameManager::StartWithRoutine(engine::Routine routine) {
  return StartRoutine(std::move(routine));
}

void GameManager::OnApplicationQuit() {
  ENGINE_LOG_INFO(engine().log(), "OnApplicationQuit");
  if (auto* resources = ManagerByName<ResourceManager>("ResourceManager")) {
    resources->OnApplicationQuit();
  }
  // Same condition as in Awake, so the cloud services are torn down on just the platforms where
  // they were set up.
  if (engine().application().isMobilePlatform()) CloudServicesHelper::Destroy(engine());
}

void GameManager::OnDestroy() {
  if (auto* lua = ManagerByName<LuaManager>("LuaManager")) lua->Close();
  ENGINE_LOG_INFO(engine().log(), "~GameManager was destroyed");
}
