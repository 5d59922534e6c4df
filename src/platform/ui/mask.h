#pragma once

#include "platform/core/component.h"

namespace engine {

// Clips the graphics under its object to the object's graphic (the mask shape): the UI draw list
// opens a stencil level with that shape around the object's sub-tree.
class Mask : public Component {
 public:
  // Whether the mask's own graphic is drawn too, or only used as the clipping shape.
  bool showMaskGraphic = true;
};

}  // namespace engine
