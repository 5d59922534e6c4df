#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/color.h"
#include "platform/render/ui_draw_list.h"

namespace engine::testing {

// A reference drawing of a UiDrawList on the CPU, for tests that look at what the UI layer
// produced without a GL context: triangles filled at pixel centres, textures sampled at the
// nearest texel (alphaOnly textures give coverage only), blended over what is there, and the
// stencil steps of masks applied as the draw list's contract says.
class UiRaster {
 public:
  // A picture of width x height pixels of a screen `scale` times larger (0.25: a quarter).
  UiRaster(int width, int height, float scale, Color clear);

  void Draw(const UiDrawList& list);
  // The colour at a screen point (pixels from the bottom-left of the full-size screen).
  Color At(float screenX, float screenY) const;
  // Writes the picture as an 8-bit RGBA PNG; false when it cannot.
  bool WritePng(const std::string& path) const;

 private:
  void Fill(const UiDrawList& list, const UiDrawCommand& command, std::uint32_t first);

  int width_;
  int height_;
  float scale_;
  std::vector<Color> pixels_;  // rows from the bottom
  std::vector<int> stencil_;
};

}  // namespace engine::testing
