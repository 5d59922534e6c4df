#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Log;

// The font files text is drawn with, opened through FreeType: the first face is the main font,
// the others are fallbacks tried in order for characters the ones before lack (CJK text under a
// Latin main font). A file that cannot be opened is logged once, naming the path and FreeType's
// error, and left out; with no face at all every character is missing.
class FontLibrary {
 public:
  // A rendered glyph: its coverage bitmap (rows from the top) and its metrics in pixels.
  struct Bitmap {
    int width = 0;
    int height = 0;
    int pitch = 0;
    const std::uint8_t* coverage = nullptr;  // valid until the next Render call
    float bearingX = 0.0f;                   // pen to the bitmap's left edge
    float bearingY = 0.0f;                   // baseline to the bitmap's top edge (up)
    float advance = 0.0f;                    // pen movement
  };
  struct Metrics {
    float ascender = 0.0f;   // baseline to the top of the tallest glyphs (positive)
    float descender = 0.0f;  // baseline to the bottom of the lowest glyphs (negative)
  };

  FontLibrary(Log& log, const std::vector<std::string>& paths);
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  int faceCount() const;
  // The first face that has `c`, with its glyph index; false when no face has it.
  bool Find(char32_t c, int& face, unsigned& glyph) const;
  // Rasterises a glyph found by Find at `pixelSize` pixels per em. False (and `out` untouched)
  // when FreeType refuses it.
  bool Render(int face, unsigned glyph, int pixelSize, Bitmap& out);
  // The main face's vertical metrics at that size (an estimate when there is no face).
  Metrics MetricsAt(int pixelSize);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
