#pragma once

#include <memory>

#include "platform/core/routine.h"
#include "platform/framework/framework_component.h"

class GameStartupWorkflow;

// The manager that drives the startup: created by the framework's startup command under the
// registry name "GameManager", it builds the startup workflow with its seven tasks, ticks it
// every frame, and when the last task is done waits for the resource manager and starts the
// scripts through the Lua manager. Its object survives scene loads. Before anything else, its
// Awake finishes or undoes an update of the data directory that an earlier run left half
// committed (StagedUpdate), so that the version records read afterwards tell the truth.
class GameManager : public engine::Manager {
 public:
  static constexpr const char* kRegistryName = "GameManager";

  GameManager();
  ~GameManager() override;

  // True when the game was started from the scene "SceneMain"; recomputed in Awake.
  bool StartFromLoadingScene = true;
  // For scripts only; the shell never reads or sets it.
  static bool is_first_open;
  // The running startup workflow; null once startup is over.
  std::unique_ptr<GameStartupWorkflow> workflow;

  // Asks the resource manager to initialise from the manifest bundle "StreamingAssets".
  void InitResManager();
  // Ends the startup: drops the workflow and starts the scripts once the resource manager is
  // initialised (checked at once, then once per frame).
  void OnResInitFinish();
  // Runs a routine on the manager's object (the workflow's tasks are not components).
  engine::RoutineHandle StartWithRoutine(engine::Routine routine);

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

 private:
  engine::Routine WaitForResourcesThenStartScripts();
};
