/*
 * Loads the configured scene when the component starts and turns a SceneLoadError into a log line
 * instead of letting it leave Start.
 */
#include "boot/scene_loader.h"

#include "platform/core/engine.h"
#include "platform/core/scene_manager.h"

#define ENGINE_LOG_DOMAIN "boot"

void SceneLoader::Start() {
  engine::Engine& e = engine();
  if (sceneName.empty()) {
    ENGINE_LOG_ERROR(e.log(), "scene loader on '{}' names no scene", sceneObject().path());
    return;
  }
  engine::Scene* scene = nullptr;
  try {
    scene = &e.scenes().LoadScene(
        sceneName, additive ? engine::LoadSceneMode::Additive : engine::LoadSceneMode::Single);
  } catch (const engine::SceneLoadError& error) {
    ENGINE_LOG_ERROR(e.log(), "scene loader cannot load '{}': {}", sceneName, error.what());
    return;
  }
  // Both failure branches return earlier, so scene is set by the time it is dereferenced.
  if (makeActive) e.SetActiveScene(*scene);
}
