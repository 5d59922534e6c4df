#pragma once

#include <string_view>

#include "platform/core/asset.h"

namespace engine {

// One recorded animation, known here by its name and its length. The keyframes come with the
// animation player; scripts only need to know how long a clip runs.
class AnimationClip : public Asset {
 public:
  std::string_view kind() const override { return "AnimationClip"; }

  // Length in seconds.
  float length = 0.0f;
};

}  // namespace engine
