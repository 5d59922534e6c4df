#include "platform/render/texture_decode.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstddef>
#include <string>

namespace engine {
namespace {

// Larger pictures are refused before any pixel is decoded: nothing the game ships comes close,
// and the limit keeps a forged header from asking for gigabytes.
constexpr int kMaxSide = 8192;

// Lets unique_ptr release stb_image's buffer with stb_image's own function, on whichever path
// DecodeTexture leaves.
struct StbFree {
  void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

// Must be called straight after the failing stb_image call, since the library keeps only its
// latest reason. Without one, `what` stands alone.
std::string Reason(const char* what) {
  const char* why = stbi_failure_reason();
  return why != nullptr ? std::string(what) + ": " + why : std::string(what);
}

}  // namespace

std::shared_ptr<Texture> DecodeTexture(std::span<const std::uint8_t> bytes, std::string& error) {
  if (bytes.empty()) {
    error = "texture: no image bytes";
    return nullptr;
  }
  // stb_image takes the length as an int, so a larger size would not survive the cast below.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    error = "texture: image data too large";
    return nullptr;
  }
  const int length = static_cast<int>(bytes.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  // Reads the dimensions without decoding pixels, so the side limit applies before the big
  // allocation. At the limit, 8192 * 8192 * 4 is 268,435,456 bytes.
  if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) == 0) {
    error = Reason("texture: not a readable image");
    return nullptr;
  }
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    error = "texture: image size " + std::to_string(width) + "x" + std::to_string(height) +
            " outside 1.." + std::to_string(kMaxSide) + " per side";
    return nullptr;
  }
  // The final 4 forces four channels whatever the file holds; `channels` still receives the file's
  // own count, so the size below multiplies by 4 instead.
  std::unique_ptr<stbi_uc, StbFree> pixels(
      stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 4));
  if (!pixels) {
    error = Reason("texture: cannot decode image");
    return nullptr;
  }
  auto texture = std::make_shared<Texture>();
  texture->width = width;
  texture->height = height;
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  texture->pixels.assign(pixels.get(), pixels.get() + size);
  return texture;
}

std::shared_ptr<Texture> PlaceholderTexture(std::string_view name) {
  constexpr int kSide = 8;
  auto texture = std::make_shared<Texture>();
  texture->SetName(std::string(name));
  texture->width = kSide;
  texture->height = kSide;
  texture->pixels.resize(static_cast<std::size_t>(kSide) * kSide * 4);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      // Integer division groups pixels in pairs: (3, 0) gives 1 + 0, odd, so black; (2, 2) gives 1
      // + 1, even, so magenta.
      const bool magenta = ((x / 2) + (y / 2)) % 2 == 0;
      std::uint8_t* p = texture->pixels.data() + (static_cast<std::size_t>(y) * kSide + x) * 4;
      p[0] = magenta ? 255 : 0;
      p[1] = 0;
      p[2] = magenta ? 255 : 0;
      p[3] = 255;
    }
  }
  return texture;
}

}  // namespace engine
