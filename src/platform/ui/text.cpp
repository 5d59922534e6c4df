/*
 * Estimates how many lines a text takes, and how high it is, from fixed glyph widths.
 * preferredHeight reads the wrap width from the object's rect and hands it to CountLines, which
 * cuts the text at '\n' and adds up what a LineFiller returns for the pieces. One filler serves
 * all pieces, because Fill resets its state first.
 */
#include "platform/ui/text.h"

#include <cmath>

#include "platform/core/scene_object.h"
#include "platform/core/utf8.h"
#include "platform/ui/rect_transform.h"

namespace engine {
namespace {

// Rounding slack, so that text exactly as wide as the line still fits.
constexpr float kFitSlack = 1e-3f;

// Greedy line filling of one line of text without '\n'; returns the number of lines it takes.
class LineFiller {
 public:
  LineFiller(float fontSize, float width) : fontSize_(fontSize), width_(width) {}

  int Fill(std::string_view line) {
    lines_ = 1;
    x_ = 0.0f;
    wrapped_ = false;
    std::size_t pos = 0;
    while (pos < line.size()) {
      const std::size_t start = pos;
      const char32_t c = utf8::Next(line, pos);
      if (c == U' ') {
        // Spaces are dropped only at the start of a wrapped line; those that open the text or
        // follow a '\n' count as indentation.
        if (!wrapped_ || x_ > 0.0f) x_ += Width(c);
      } else if (c == U'\r') {
        // Takes no room: "\r\n" ends a line like "\n".
      } else if (utf8::IsWide(c)) {
        Place(Width(c));
      } else {
        std::size_t end = pos;
        float word = Width(c);
        while (end < line.size()) {
          std::size_t next = end;
          const char32_t d = utf8::Next(line, next);
          if (d == U' ' || d == U'\r' || utf8::IsWide(d)) break;
          word += Width(d);
          end = next;
        }
        PlaceWord(line.substr(start, end - start), word);
        pos = end;
      }
    }
    return lines_;
  }

 private:
  float Width(char32_t c) const { return (utf8::IsWide(c) ? 1.0f : 0.5f) * fontSize_; }
  bool Fits(float w) const { return width_ <= 0.0f || x_ + w <= width_ + kFitSlack; }
  void Break() {
    ++lines_;
    x_ = 0.0f;
    wrapped_ = true;
  }
  void Place(float w) {
    // The x_ test lets a character wider than the line stay on an empty one instead of breaking
    // before it.
    if (x_ > 0.0f && !Fits(w)) Break();
    x_ += w;
  }
  // At font size 10 and width 20, "ab cdefgh" takes 3 lines: the 30 wide word leaves the first
  // line, then splits into "cdef" and "gh".
  void PlaceWord(std::string_view word, float w) {
    if (x_ > 0.0f && !Fits(w)) Break();
    if (Fits(w)) {
      x_ += w;
      return;
    }
    // Wider than a whole line: split between characters.
    for (std::size_t pos = 0; pos < word.size();) Place(Width(utf8::Next(word, pos)));
  }

  float fontSize_;
  float width_;
  int lines_ = 1;
  float x_ = 0.0f;
  bool wrapped_ = false;
};

}  // namespace

int Text::CountLines(std::string_view text, float fontSize, float wrapWidth) {
  if (text.empty()) return 0;
  // Zero stands for no wrapping in Fits, so an infinite or NaN width does not wrap.
  if (!std::isfinite(wrapWidth)) wrapWidth = 0.0f;
  LineFiller filler(fontSize, wrapWidth);
  int lines = 0;
  std::size_t start = 0;
  // For "a\n" the last round gets an empty piece, which Fill counts as one line, giving 2.
  while (true) {
    const std::size_t end = text.find('\n', start);
    lines += filler.Fill(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

float Text::preferredHeight() const {
  if (text.empty() || fontSize <= 0 || !(lineSpacing > 0.0f) || !std::isfinite(lineSpacing)) {
    return 0.0f;
  }
  const RectTransform* layout = sceneObject().GetComponent<RectTransform>();
  const float width = layout != nullptr ? layout->rect().width : 0.0f;
  const auto size = static_cast<float>(fontSize);
  // Two lines at size 14 and spacing 1 give 2 x 14 x 1.2 = 33.6.
  return static_cast<float>(CountLines(text, size, width)) * size * lineSpacing * kLineHeight;
}

}  // namespace engine
