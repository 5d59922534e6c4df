#pragma once

#include "platform/core/component.h"

// Forwards the application's focus, pause and quit events to the script module AppPauseUtil
// (OnApplicationFocus(bool), OnApplicationPause(bool), OnApplicationQuit()); dropped while no
// script machine runs.
class AppPauseManager : public engine::Component {
 public:
  void OnApplicationFocus(bool focused) override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;
};
