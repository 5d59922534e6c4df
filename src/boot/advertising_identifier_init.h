#pragma once

#include <memory>

#include "boot/startup_task.h"

// Asks for the advertising identifier and goes on at the next frame without waiting for it; a
// later answer still fills AppConst::Adid.
class AdvertisingIdentifierInit : public StartupTask {
 public:
  explicit AdvertisingIdentifierInit(GameStartupWorkflow& workflow);
  void Start() override;
  void Tick() override;

  bool is_init() const { return *is_init_; }

 private:
  // Shared with the answer's callback, which may come after the task is gone.
  std::shared_ptr<bool> is_init_ = std::make_shared<bool>(false);
};
