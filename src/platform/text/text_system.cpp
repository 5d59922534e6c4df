/*
 * Caches rasterised glyphs by character and pixel size, with their pictures in one shared atlas.
 * GetGlyph asks the cache, then Rasterise, which finds a face, renders the bitmap and copies it
 * into the atlas; a character with no usable glyph gets a warning and the hollow box from
 * Placeholder. When the atlas is full it is reset together with glyphs_ and placeholders_, so a
 * reference from GetGlyph lasts only until a later call causes such a reset.
 */
#include "platform/text/text_system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/settings.h"
#include "platform/core/utf8.h"

namespace engine {
namespace {

// The order matters: FontLibrary tries the main font before the fallback. It skips an empty path.
std::vector<std::string> FontPaths(Engine& engine) {
  std::vector<std::string> paths{TextSystem::kDefaultFont, TextSystem::kDefaultFallbackFont};
  if (const Settings* settings = engine.FindService<Settings>()) {
    paths[0] = settings->GetString("text.font", TextSystem::kDefaultFont);
    paths[1] = settings->GetString("text.fallbackFont", TextSystem::kDefaultFallbackFont);
  }
  return paths;
}

// The character as UTF-8, for the log line; control and unpaired code points are left out.
std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return out;
  utf8::Append(out, c);
  return out;
}

}  // namespace

TextSystem::TextSystem(Engine& engine) : TextSystem(engine.log(), FontPaths(engine)) {}

TextSystem::TextSystem(Log& log, const std::vector<std::string>& fontPaths)
    : log_(log), fonts_(log, fontPaths) {
  glyphs_.reserve(512);
}

int TextSystem::ClampPixelSize(float pixelSize) {
  // lround has no defined result for NaN or infinity.
  if (!std::isfinite(pixelSize)) return 1;
  // A size that rounds to 0, such as 0.3, becomes 1.
  return std::clamp(static_cast<int>(std::lround(pixelSize)), 1, kMaxPixelSize);
}

FontLibrary::Metrics TextSystem::MetricsAt(int pixelSize) {
  pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
  auto it = metrics_.find(pixelSize);
  if (it == metrics_.end()) it = metrics_.emplace(pixelSize, fonts_.MetricsAt(pixelSize)).first;
  return it->second;
}

const TextSystem::Glyph& TextSystem::GetGlyph(char32_t c, int pixelSize) {
  // Clamped before the key is made, so sizes past the limit share one entry.
  pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
  const std::uint64_t key = Key(c, pixelSize);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  // Rasterise may clear glyphs_, so the entry is added only after it returns.
  const Glyph glyph = Rasterise(c, pixelSize);
  return glyphs_.emplace(key, glyph).first->second;
}

TextSystem::Glyph TextSystem::Rasterise(char32_t c, int pixelSize) {
  int face = 0;
  unsigned index = 0;
  if (!fonts_.Find(c, face, index)) {
    ReportMissing(c);
    return Placeholder(pixelSize);
  }
  FontLibrary::Bitmap bitmap;
  if (!fonts_.Render(face, index, pixelSize, bitmap)) {
    ReportMissing(c);
    return Placeholder(pixelSize);
  }
  Glyph glyph;
  glyph.bearingX = bitmap.bearingX;
  glyph.bearingY = bitmap.bearingY;
  glyph.advance = bitmap.advance;
  // A glyph without ink, such as a space, keeps its advance but takes no room in the atlas.
  if (bitmap.width > 0 && bitmap.height > 0) {
    if (!atlas_.Add(bitmap.width, bitmap.height, bitmap.coverage, bitmap.pitch, glyph.x,
                    glyph.yTop)) {
      // Full at its largest: start again. Every cached glyph goes, this one is added anew.
      atlas_.Reset();
      glyphs_.clear();
      placeholders_.clear();
      if (!fonts_.Render(face, index, pixelSize, bitmap) ||
          !atlas_.Add(bitmap.width, bitmap.height, bitmap.coverage, bitmap.pitch, glyph.x,
                      glyph.yTop)) {
        // Reached, for example, when the glyph is too large even for an emptied atlas; GetGlyph
        // caches this result, so the attempt is not repeated at each lookup.
        return Glyph{};
      }
    }
    glyph.width = bitmap.width;
    glyph.height = bitmap.height;
  }
  return glyph;
}

// Missing characters of one pixel size share one box. At 32 pixels it is 16 x 22 with a 2-pixel
// line, a bearingX of 2 and an advance of 16 + 2 * 2 = 20.
TextSystem::Glyph TextSystem::Placeholder(int pixelSize) {
  if (auto it = placeholders_.find(pixelSize); it != placeholders_.end()) return it->second;
  // A hollow box: about the width of a digit and the height of a capital letter.
  const int w = std::max(3, pixelSize / 2);
  // The minimum of 3 leaves a hole of at least one pixel inside the one-pixel line of small sizes.
  const int h = std::max(3, pixelSize * 7 / 10);
  const int line = std::max(1, pixelSize / 16);
  scratch_.assign(static_cast<std::size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool edge = x < line || y < line || x >= w - line || y >= h - line;
      if (edge) scratch_[static_cast<std::size_t>(y) * w + x] = 255;
    }
  }
  Glyph glyph;
  glyph.placeholder = true;
  glyph.bearingX = static_cast<float>(std::max(1, pixelSize / 16));
  glyph.bearingY = static_cast<float>(h);
  glyph.advance = static_cast<float>(w + 2 * std::max(1, pixelSize / 16));
  if (atlas_.Add(w, h, scratch_.data(), w, glyph.x, glyph.yTop)) {
    glyph.width = w;
    glyph.height = h;
  }
  placeholders_.emplace(pixelSize, glyph);
  return glyph;
}

// The key names the character but not the size, so a character missing at several sizes is
// reported under one key. Four digits are the minimum: 'A' would give U+0041.
void TextSystem::ReportMissing(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof(code), "U+%04X", static_cast<unsigned>(c));
  log_.WarningOnce(std::string("missing-glyph-") + code, "text",
                   std::string("no font has the character ") + code + " '" + Utf8Of(c) +
                       "'; it is drawn as a box");
}

}  // namespace engine
