#pragma once

#include "platform/core/component.h"
#include "platform/math/color.h"

namespace engine {

// A directional light shining along its transform's forward (+z) axis. The drawing uses the
// first enabled one it finds (a scene has one sun); with none, a soft light falls from above
// and in front of the camera. `ambient` is the light every surface gets whatever way it faces.
class Light : public Component {
 public:
  Color color = Color::white();
  float intensity = 1.0f;
  Color ambient{0.35f, 0.35f, 0.38f, 1.0f};
};

}  // namespace engine
