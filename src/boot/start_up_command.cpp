/*
 * Registers a boot handler that does nothing until its command is sent. The handler runs straight
 * down and can end early at two points: a failed environment check ends it before any view,
 * message command or manager is set up, while a missing host ends it with the view and the message
 * command already in place. The lambdas hold the engine by reference, so it must outlive the
 * registered commands.
 */
#include "boot/start_up_command.h"

#include "boot/game_manager.h"
#include "platform/core/engine.h"
#include "platform/framework/app_view.h"
#include "platform/framework/manager_registry.h"
#include "platform/framework/object_pool_manager.h"
#include "platform/framework/thread_manager.h"
#include "platform/framework/timer_manager.h"
#include "script/lua_manager.h"
#include "script/resource_manager.h"
#include "script/socket_manager.h"
#include "script/util.h"
#include "sound/sound_manager.h"
#include "ui/timer_tools.h"

#define ENGINE_LOG_DOMAIN "boot"

namespace {

void StartUp(engine::Engine& engine) {
  engine::ManagerRegistry& registry = engine.Service<engine::ManagerRegistry>();
  if (!Util::CheckEnvironment()) {
    ENGINE_LOG_ERROR(engine.log(), "the environment check failed: the game does not start");
    return;
  }

  // A scene without this object is accepted silently; the startup goes on without adding a view.
  if (engine::SceneObject* generator = engine.Find(engine::AppView::kObjectName)) {
    if (generator->GetComponent<engine::AppView>() == nullptr) {
      generator->AddComponent<engine::AppView>();
    }
  }

  // Registered ahead of the managers, so the command already exists while they are being made. For
  // each message the scripts are called first, then the views.
  registry.RegisterCommand("DispatchMessage",
                           [&engine, &registry](const engine::FrameworkMessage& message) {
                             SocketManager::CallScripts(engine, message);
                             registry.NotifyViews(message);
                           });

  if (registry.host() == nullptr) {
    ENGINE_LOG_ERROR(engine.log(), "no scene object named '{}': the managers cannot be made",
                     engine::ManagerRegistry::kHostName);
    return;
  }
  // The names are the registry's keys and need not match the class: TimerManager is kept under
  // "TimeManager".
  registry.AddManager<LuaManager>("LuaManager");
  registry.AddManager<SoundManager>("SoundManager");
  registry.AddManager<engine::TimerManager>("TimeManager");
  registry.AddManager<SocketManager>("SocketManager");
  registry.AddManager<ResourceManager>("ResourceManager");
  registry.AddManager<engine::ThreadManager>("ThreadManager");
  registry.AddManager<engine::ObjectPoolManager>("ObjectPoolManager");
  registry.AddManager<GameManager>(GameManager::kRegistryName);
  registry.AddManager<Com::Zq::Utils::TimerTools>("Com.Zq.Utils.TimerTools");
}

}  // namespace

void RegisterStartUpCommand(engine::Engine& engine) {
  engine.Service<engine::ManagerRegistry>().RegisterCommand(
      "StartUp", [&engine](const engine::FrameworkMessage&) { StartUp(engine); });
}
