#include "platform/core/scene_manager.h"

#include "platform/core/engine.h"

namespace engine {

SceneManager::SceneManager(Engine& engine) : engine_(engine) {}
SceneManager::~SceneManager() = default;
void SceneManager::Update() {}

}  // namespace engine
