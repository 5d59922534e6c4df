#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/math/color.h"

namespace engine {

// Text placed in the world (not on a canvas), such as a score floating above the pusher.
class TextMesh : public Component {
 public:
  std::string text;
  Color color = Color::white();
  // Font size in points.
  int fontSize = 14;
  // World size of one font point, so that the same font size can be drawn large or small.
  float characterSize = 1.0f;
};

}  // namespace engine
