#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/asset.h"

namespace engine {

// A picture in memory: its size in pixels and, once decoded (DecodeTexture in texture_decode.h),
// its RGBA pixels. Uploading comes with the drawing layer; sprites are cut out of textures.
class Texture : public Asset {
 public:
  std::string_view kind() const override { return "Texture"; }

  int width = 0;
  int height = 0;
  // Decoded pixels as RGBA8, width * height * 4 bytes, rows from the top; empty until decoded.
  std::vector<std::uint8_t> pixels;
  // Bumped by whoever edits `pixels` after the texture was first drawn (a glyph atlas that grew,
  // a cover being scratched); the drawing layer uploads the pixels again when it changes.
  std::uint64_t revision = 0;
};

}  // namespace engine
