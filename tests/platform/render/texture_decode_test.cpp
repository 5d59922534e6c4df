/*
 * Checks the decoding of image bytes into a four-channel texture by encoding known pixels to PNG
 * in memory and comparing what comes back. PNG is lossless, so pixels can be compared exactly.
 * Unreadable or oversized input must give a null texture and a reason in the error string.
 */
#include "platform/render/texture_decode.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstdint>
#include <random>
#include <vector>

namespace engine {
namespace {

// Matches the stb write callback: the context is the target vector, and appending keeps the result
// right however many pieces the data comes in.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// A picture whose every pixel differs, so a flip, a channel swap or a stride error shows.
std::vector<std::uint8_t> Pattern(int width, int height, int channels) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * channels));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        // Larger sums wrap to 8 bits. For x 1, y 2, channel 1 the value is 40 + 14 + 60 + 1 = 115.
        pixels[static_cast<std::size_t>((y * width + x) * channels + c)] =
            static_cast<std::uint8_t>(x * 40 + y * 7 + c * 60 + 1);
      }
    }
  }
  return pixels;
}

std::vector<std::uint8_t> Png(int width, int height, int channels,
                              const std::vector<std::uint8_t>& pixels) {
  std::vector<std::uint8_t> png;
  // The writer returns 0 on failure. The last argument is the row stride in bytes, with no padding
  // between rows.
  EXPECT_NE(stbi_write_png_to_func(Append, &png, width, height, channels, pixels.data(),
                                   width * channels),
            0);
  return png;
}

TEST(DecodeTexture, RgbaPngKeepsSizeAndPixelsRowsFromTheTop) {
  const auto pixels = Pattern(5, 3, 4);
  std::string error;
  const auto texture = DecodeTexture(Png(5, 3, 4, pixels), error);
  ASSERT_NE(texture, nullptr) << error;
  EXPECT_EQ(texture->width, 5);
  EXPECT_EQ(texture->height, 3);
  EXPECT_EQ(texture->pixels, pixels);
  EXPECT_EQ(texture->kind(), "Texture");
}

TEST(DecodeTexture, RgbPngGainsAnOpaqueAlphaChannel) {
  const auto rgb = Pattern(4, 2, 3);
  std::string error;
  const auto texture = DecodeTexture(Png(4, 2, 3, rgb), error);
  ASSERT_NE(texture, nullptr) << error;
  ASSERT_EQ(texture->pixels.size(), 4u * 2u * 4u);
  // The 4x2 picture has 8 pixels; source and result advance by 3 and 4 bytes each.
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t c = 0; c < 3; ++c) EXPECT_EQ(texture->pixels[i * 4 + c], rgb[i * 3 + c]);
    EXPECT_EQ(texture->pixels[i * 4 + 3], 255);
  }
}

TEST(DecodeTexture, RejectsUnreadableBytesWithAReason) {
  const auto png = Png(16, 16, 4, Pattern(16, 16, 4));
  // The first half keeps a valid PNG header, so the failure has to be noticed later, in the image
  // data.
  const std::vector<std::uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
  std::vector<std::uint8_t> noise(512);
  // A fixed seed makes the noise the same on every run.
  std::mt19937 random(7);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  const std::vector<std::uint8_t> empty;

  for (const std::vector<std::uint8_t>* bytes :
       std::vector<const std::vector<std::uint8_t>*>{&truncated, &noise, &empty}) {
    std::string error;
    EXPECT_EQ(DecodeTexture(*bytes, error), nullptr);
    EXPECT_FALSE(error.empty());
    // The reason must fit on one line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(DecodeTexture, RejectsImagesBeyondTheSideLimitBeforeDecoding) {
  // A 9000x1 grey picture: its header alone is enough to refuse it.
  const std::vector<std::uint8_t> row(9000, 128);
  std::string error;
  EXPECT_EQ(DecodeTexture(Png(9000, 1, 1, row), error), nullptr);
  EXPECT_NE(error.find("9000x1"), std::string::npos) << error;

  // A side of 8192 is still accepted, so the limit must not be lowered below it or made exclusive
  // there.
  const std::vector<std::uint8_t> edge(8192, 128);
  error.clear();
  const auto texture = DecodeTexture(Png(8192, 1, 1, edge), error);
  ASSERT_NE(texture, nullptr) << error;
  EXPECT_EQ(texture->width, 8192);
}

}  // namespace
}  // namespace engine
