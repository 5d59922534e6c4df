#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::testing {

// A PNG of `width` x `height` RGBA pixels, written with stb_image_write.
std::vector<std::uint8_t> MakePng(int width, int height);
// A 16-bit PCM WAV file of `frames` frames of a quiet ramp.
std::vector<std::uint8_t> MakeWav(int frames, int rate, int channels);
std::vector<std::uint8_t> BytesOf(std::string_view text);
// A template tree: an object `name` with a SpriteRenderer whose sprite is {"asset": `sprite`}.
std::string SpriteTemplate(std::string_view name, std::string_view sprite);

}  // namespace engine::testing
