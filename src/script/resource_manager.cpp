#include "script/resource_manager.h"

#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "script"

void ResourceManager::Initialize(const std::string& manifestName, std::function<void()> initOK) {
  if (manifestName.empty()) {
    ENGINE_LOG_ERROR(engine().log(),
                     "ResourceManager: no manifest bundle named to initialise from");
    return;
  }
  pending_ = true;
  requestFrame_ = engine().time().frameCount();
  initOK_ = std::move(initOK);
}

void ResourceManager::Update() {
  // Never in the frame of the request: callers may rely on the callback coming later.
  if (!pending_ || engine().time().frameCount() <= requestFrame_) return;
  pending_ = false;
  initialized_ = true;
  // Moved out first: the callback may ask for another initialisation.
  std::function<void()> done = std::move(initOK_);
  initOK_ = nullptr;
  if (done) done();
}
