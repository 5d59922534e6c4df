#pragma once

#include <string_view>

#include "platform/core/asset.h"

namespace engine {

// A picture in memory, known here by its size in pixels. Pixel data and uploading come with the
// drawing layer; sprites are cut out of textures by size.
class Texture : public Asset {
 public:
  std::string_view kind() const override { return "Texture"; }

  int width = 0;
  int height = 0;
};

}  // namespace engine
