/*
 * The helpers here build small asset files in memory, so tests need no binary files on disk. The
 * PNG goes through stb_image_write with a callback that gathers its output, while the WAV is laid
 * out field by field with little-endian writers. Pixels and samples come from fixed formulas, so
 * equal arguments give equal input data on each run.
 */
#include "bundle_fixtures.h"

#include <stb_image_write.h>

namespace engine::testing {

namespace {

// The writer hands `context` back untouched, here the output vector. Appending keeps the result
// whole even if the data comes in several pieces.
void AppendToVector(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

void Put16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

// Low half first, whatever the host's byte order: 44100 is 0xAC44 and comes out as 44 AC 00 00.
void Put32(std::vector<std::uint8_t>& out, unsigned value) {
  Put16(out, value & 0xffff);
  Put16(out, value >> 16);
}

// The array reference accepts a literal of exactly four characters plus its NUL, and the NUL is
// not written.
void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

std::vector<std::uint8_t> MakePng(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37);
  std::vector<std::uint8_t> png;
  stbi_write_png_to_func(&AppendToVector, &png, width, height, 4, pixels.data(), width * 4);
  return png;
}

std::vector<std::uint8_t> MakeWav(int frames, int rate, int channels) {
  const auto dataBytes = static_cast<unsigned>(frames * channels * 2);
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  // The RIFF size leaves out the tag and the size field themselves, so it is the 44-byte header
  // less 8, plus the samples.
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, static_cast<unsigned>(channels));
  Put32(out, static_cast<unsigned>(rate));
  Put32(out, static_cast<unsigned>(rate * channels * 2));
  Put16(out, static_cast<unsigned>(channels * 2));
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, dataBytes);
  // The mask wraps the ramp every 64 samples, from 0 to 4032, far below the 16-bit peak of 32767.
  for (int i = 0; i < frames * channels; ++i) Put16(out, static_cast<unsigned>((i * 64) & 0x0fff));
  return out;
}

std::vector<std::uint8_t> BytesOf(std::string_view text) {
  return {text.begin(), text.end()};
}

// Both arguments are pasted in without JSON escaping, so they must not hold quotes or backslashes.
std::string SpriteTemplate(std::string_view name, std::string_view sprite) {
  return R"({"name": ")" + std::string(name) +
         R"(", "components": [{"type": "SpriteRenderer", "sprite": {"asset": ")" +
         std::string(sprite) + R"("}}], "children": [{"name": "Child"}]})";
}

}  // namespace engine::testing
