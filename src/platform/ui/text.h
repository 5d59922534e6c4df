#pragma once

#include <string>
#include <string_view>

#include "platform/ui/graphic.h"

namespace engine {

// Where text sits in its rect.
enum class TextAlignment {
  TopLeft,
  Top,
  TopRight,
  Left,
  Center,
  Right,
  BottomLeft,
  Bottom,
  BottomRight,
};

// A text label on a canvas, laid out in the object's RectTransform.
//
// Drawing lays the text out with the real fonts (platform/text) following the fields below.
// preferredHeight keeps a fixed estimate, so that scripts can size panels to their text without
// fonts (headless runs):
// - glyph widths: 0.5 x fontSize for every code point except wide ones (CJK, kana, Hangul,
//   fullwidth forms, emoji; see utf8::IsWide), which take 1.0 x fontSize. '\r' takes no room.
// - '\n' always starts a new line; a trailing '\n' ends with an empty line, which counts.
// - lines wrap at the RectTransform's width: words (runs of characters between spaces) move to
//   the next line whole when they do not fit; a word wider than the whole line is split between
//   characters; each wide character can break on its own. Spaces may hang past the right edge
//   and are dropped at the start of a wrapped line. Without a RectTransform, or with a width
//   that is not positive, lines do not wrap.
// - height = lines x fontSize x lineSpacing x 1.2; empty text, or a font size or line spacing
//   that is not positive, gives 0.
class Text : public Graphic {
 public:
  // The share of the font size one line takes at lineSpacing 1.
  static constexpr float kLineHeight = 1.2f;

  // Lines wrap at the rect's width (Wrap) or run past it (Overflow); lines below the rect are
  // drawn (Overflow) or left out (Truncate).
  enum class HorizontalOverflow { Wrap, Overflow };
  enum class VerticalOverflow { Truncate, Overflow };

  std::string text;
  int fontSize = 14;
  // Multiplies the height of every line.
  float lineSpacing = 1.0f;
  TextAlignment alignment = TextAlignment::TopLeft;
  HorizontalOverflow horizontalOverflow = HorizontalOverflow::Wrap;
  VerticalOverflow verticalOverflow = VerticalOverflow::Overflow;
  // Draws at the largest size from resizeTextMinSize to resizeTextMaxSize that fits the rect.
  bool resizeTextForBestFit = false;
  int resizeTextMinSize = 10;
  int resizeTextMaxSize = 40;
  // "<color=#RRGGBB>" (or #RRGGBBAA, or a colour name) ... "</color>" colour parts of the text.
  bool supportRichText = false;

  float preferredHeight() const;
  // The number of lines `text` takes at that font size, wrapped at `wrapWidth` (no wrapping
  // when it is not positive); 0 for empty text.
  static int CountLines(std::string_view text, float fontSize, float wrapWidth);
};

}  // namespace engine
