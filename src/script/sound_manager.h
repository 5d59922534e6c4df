#pragma once

#include "platform/framework/framework_component.h"

// The manager of music and sound effects, registered as "SoundManager".
// Stand-in: audio playback comes with a later release; today the manager holds nothing.
class SoundManager : public engine::Manager {
 public:
  ~SoundManager() override;
};
