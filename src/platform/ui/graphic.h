#pragma once

#include "platform/core/component.h"
#include "platform/math/color.h"

namespace engine {

// The base of UI components that show something on a canvas (Image, Text): a tint and whether
// pointer tests may hit it. UiDrawListBuilder (ui_draw_list_builder.h) puts it in the frame's
// UI draw list.
class Graphic : public Component {
 public:
  Color color = Color::white();
  // Pointer tests (clicks, drags) may hit this graphic.
  bool raycastTarget = true;

 protected:
  Graphic() = default;
};

}  // namespace engine
