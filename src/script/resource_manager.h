#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/framework/framework_component.h"

// The manager of the game's resource bundles, registered as "ResourceManager". Its three entry
// points are virtual so that a test can register its own manager under that name before the
// startup command runs.
// Stand-in: bundle loading comes with a later release; today it is ready on the next frame.
class ResourceManager : public engine::Manager {
 public:
  // Starts the initialisation from the manifest bundle `manifestName`. The manager becomes
  // initialised in its first Update of a later frame, and then `initOK` (when set) is called
  // once. An empty manifest name is refused with an error line. Calling it again before that
  // replaces the callback.
  virtual void Initialize(const std::string& manifestName, std::function<void()> initOK);
  virtual bool IsInitialized() const { return initialized_; }
  // The engine's quit hook: nothing to release yet.
  void OnApplicationQuit() override {}

  void Update() override;

 private:
  bool initialized_ = false;
  bool pending_ = false;
  std::int64_t requestFrame_ = 0;
  std::function<void()> initOK_;
};
