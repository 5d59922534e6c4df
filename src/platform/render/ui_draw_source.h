#pragma once

#include <functional>

#include "platform/render/ui_draw_list.h"

namespace engine {

// The seam through which the UI layer puts the canvases on screen: an engine service whose
// `fill` the drawing calls once a frame, after the 3D view, with an emptied list (its capacity
// kept) to fill in drawing order. No service, or no `fill`, draws no UI.
struct UiDrawSource {
  std::function<void(UiDrawList&)> fill;
};

}  // namespace engine
