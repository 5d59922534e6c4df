#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/text/font_library.h"
#include "platform/text/glyph_atlas.h"

namespace engine {

class Engine;
class Log;

// Glyphs for everything that draws text (canvas texts, text meshes), an engine service
// (engine.Service<TextSystem>()): the fonts, the glyph atlas and the cache of rasterised glyphs
// by character and pixel size.
//
// Fonts come from the settings: "text.font" (default DejaVu Sans) and "text.fallbackFont"
// (default WenQuanYi Micro Hei, which covers the Chinese texts). A character that no font has
// is logged once ("text: no font has the character U+XXXX 'c'; it is drawn as a box") and drawn
// as a hollow box the size of a capital letter, so the gap is visible.
//
// Once a glyph is cached, asking for it again makes no allocation: text that was drawn once
// draws again with no allocation. When the atlas is full at its largest it starts again empty
// and the cache with it; `atlas().generation()` tells users that coordinates changed.
class TextSystem {
 public:
  static constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  static constexpr const char* kDefaultFallbackFont =
      "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  // Glyphs are rasterised at 1 to kMaxPixelSize pixels per em.
  static constexpr int kMaxPixelSize = 256;

  struct Glyph {
    // Area in the atlas, rows from the top; width or height 0 for glyphs with no ink (space).
    int x = 0;
    int yTop = 0;
    int width = 0;
    int height = 0;
    float bearingX = 0.0f;
    float bearingY = 0.0f;
    float advance = 0.0f;
    bool placeholder = false;
  };

  explicit TextSystem(Engine& engine);
  TextSystem(Log& log, const std::vector<std::string>& fontPaths);

  // The glyph of `c` at `pixelSize` (clamped into 1..kMaxPixelSize). The reference stays valid
  // until the atlas generation changes.
  const Glyph& GetGlyph(char32_t c, int pixelSize);
  FontLibrary::Metrics MetricsAt(int pixelSize);
  static int ClampPixelSize(float pixelSize);

  GlyphAtlas& atlas() { return atlas_; }
  FontLibrary& fonts() { return fonts_; }

 private:
  static std::uint64_t Key(char32_t c, int pixelSize) {
    return (static_cast<std::uint64_t>(c) << 16) | static_cast<std::uint64_t>(pixelSize);
  }
  Glyph Rasterise(char32_t c, int pixelSize);
  Glyph Placeholder(int pixelSize);
  void ReportMissing(char32_t c);

  Log& log_;
  FontLibrary fonts_;
  GlyphAtlas atlas_;
  std::unordered_map<std::uint64_t, Glyph> glyphs_;
  std::unordered_map<int, Glyph> placeholders_;
  std::unordered_map<int, FontLibrary::Metrics> metrics_;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace engine
