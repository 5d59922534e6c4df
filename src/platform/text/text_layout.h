#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/rect.h"
#include "platform/text/text_system.h"

namespace engine {

// One glyph placed by the layout: where it sits in the caller's space, the part of the glyph
// atlas it shows and its colour.
struct GlyphQuad {
  Rect rect;
  Rect uv;
  Color color;
};

struct TextLayoutSettings {
  enum class Horizontal : std::uint8_t { Left, Center, Right };
  enum class Vertical : std::uint8_t { Top, Middle, Bottom };

  // Font size in the caller's units, and how many pixels one unit covers on screen: glyphs are
  // rasterised at fontSize x pixelsPerUnit pixels, so text stays crisp on a scaled canvas.
  float fontSize = 14.0f;
  float pixelsPerUnit = 1.0f;
  // Multiplies the height of every line (fontSize x kLineHeight at 1).
  float lineSpacing = 1.0f;
  Horizontal horizontal = Horizontal::Left;
  Vertical vertical = Vertical::Top;
  // Lines wrap at the rect's width; without it only '\n' breaks lines.
  bool wrap = true;
  // Lines that do not fit in the rect's height whole are left out.
  bool truncate = false;
  // "<color=#RRGGBB>", "<color=#RRGGBBAA>" or "<color=name>" ... "</color>" change the colour of
  // the text between them (they nest); any other text in angle brackets is shown as it is.
  bool richText = false;
  // The largest whole font size from minSize to maxSize at which the text fits the rect (the
  // smallest when none fits); fontSize is then not used.
  bool bestFit = false;
  int minSize = 10;
  int maxSize = 40;
  Color color = Color::white();
};

// Lays out text in a rect: line breaking, alignment, best fit and colour, with glyphs from a
// TextSystem. Line breaks follow the estimate of the UI text (see platform/ui/text.h) with the
// fonts' real advances: words move to the next line whole, a word wider than a line is split
// between characters, each wide (CJK) character can break on its own, spaces hang past the
// right edge and are dropped at the start of a wrapped line, '\r' takes no room.
//
// A layouter keeps its working buffers: once it has laid out a text, laying out the same or a
// shorter text again makes no allocation.
class TextLayouter {
 public:
  // The share of the font size one line takes at lineSpacing 1 (as the UI text's estimate).
  static constexpr float kLineHeight = 1.2f;

  explicit TextLayouter(TextSystem& text) : text_(text) {}

  // Appends the quads of `text` in `rect` to `out` (which it does not clear). Returns the number
  // of quads appended. Glyphs with no ink (spaces) give no quad. The quads' texture coordinates
  // are valid for the atlas generation after the call (see GlyphAtlas::generation).
  std::size_t LayOut(std::string_view text, Rect rect, const TextLayoutSettings& settings,
                     std::vector<GlyphQuad>& out);

  // Of the last LayOut: the font size used (the best fit's choice) and the lines laid out
  // (truncated ones not counted).
  float usedFontSize() const { return usedFontSize_; }
  int lineCount() const { return lineCount_; }

 private:
  struct Char {
    char32_t c;
    Color color;
    float advance;  // in the caller's units
    const TextSystem::Glyph* glyph;
  };
  struct Line {
    std::size_t begin;
    std::size_t end;
    float width;
  };

  void Decode(std::string_view text, const TextLayoutSettings& settings);
  // Looks the glyphs up at `fontSize` and breaks the lines; returns the widest line.
  float Break(float fontSize, float wrapWidth, const TextLayoutSettings& settings);
  bool Fits(float fontSize, Rect rect, const TextLayoutSettings& settings);
  float LineHeight(float fontSize, const TextLayoutSettings& settings) const;

  TextSystem& text_;
  std::vector<Char> chars_;
  std::vector<Line> lines_;
  int pixelSize_ = 0;
  float usedFontSize_ = 0.0f;
  int lineCount_ = 0;
};

}  // namespace engine
