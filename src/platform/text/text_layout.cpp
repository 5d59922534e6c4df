/*
 * Turns UTF-8 text into coloured glyph quads placed in a rect. LayOut drives the work: Decode
 * fills chars_ with code points and colours, Break looks up their glyphs at one size and fills
 * lines_, and a last loop aligns the lines and emits the quads. Best fit calls Break through Fits
 * for several sizes over the same chars_, so the text is decoded once. Break overwrites
 * pixelSize_, lines_ and the glyph and advance of each Char, so the size finally used must be the
 * last one broken.
 */
#include "platform/text/text_layout.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Absorbs float rounding in sums of advances, so text that exactly fills the width or height still
// counts as fitting.
constexpr float kFitSlack = 1e-3f;
constexpr char32_t kReplacement = 0xFFFD;

// Reads one code point; a malformed sequence reads as U+FFFD and consumes one byte.
char32_t NextCodePoint(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int length = 0;
  char32_t c = 0;
  char32_t min = 0;
  // Lead bytes 0xC0 and 0xC1 could only start overlong forms, and those above 0xF4 only values
  // past U+10FFFF, so they go to the replacement branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    c = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    c = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    c = b0 & 0x07;
    min = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  if (pos + static_cast<std::size_t>(length) > s.size()) {
    ++pos;
    return kReplacement;
  }
  for (int i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + static_cast<std::size_t>(i)]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC, the euro
    // sign.
    c = (c << 6) | (b & 0x3F);
  }
  // min rejects overlong forms, such as E0 80 80 for 0; surrogates are not valid in UTF-8 either.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += static_cast<std::size_t>(length);
  return c;
}

// Characters that can break a line on either side: the CJK blocks, kana, Hangul and fullwidth
// forms all lie from U+2E80 up, as do the emoji.
bool BreaksAlone(char32_t c) {
  return c >= 0x2E80;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseColor(std::string_view v, Color& out) {
  struct Named {
    std::string_view name;
    Color color;
  };
  static constexpr Named kNames[] = {
      {"white", {1, 1, 1, 1}},      {"black", {0, 0, 0, 1}},
      {"red", {1, 0, 0, 1}},        {"green", {0, 0.5f, 0, 1}},
      {"blue", {0, 0, 1, 1}},       {"yellow", {1, 0.92f, 0.016f, 1}},
      {"orange", {1, 0.65f, 0, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}},
  };
  for (const Named& n : kNames) {
    if (v == n.name) {
      out = n.color;
      return true;
    }
  }
  if (v.size() != 7 && v.size() != 9) return false;
  if (v[0] != '#') return false;
  float channels[4] = {1, 1, 1, 1};
  // "#FF8000" is read in pairs at i = 0, 2 and 4 and gives 1, 128/255 = 0.502 and 0; alpha stays 1
  // unless there is a fourth pair.
  for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
    const int hi = HexDigit(v[i + 1]);
    const int lo = HexDigit(v[i + 2]);
    if (hi < 0 || lo < 0) return false;
    channels[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  out = {channels[0], channels[1], channels[2], channels[3]};
  return true;
}

}  // namespace

// A tag that cannot be applied (an unknown colour, a ninth nested level, a closing tag with none
// open) falls through and is read as plain characters. Glyphs and advances stay unset until Break.
void TextLayouter::Decode(std::string_view text, const TextLayoutSettings& settings) {
  chars_.clear();
  constexpr std::size_t kMaxDepth = 8;
  Color stack[kMaxDepth];
  std::size_t depth = 0;
  Color color = settings.color;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (settings.richText && text[pos] == '<') {
      const std::size_t close = text.find('>', pos);
      if (close != std::string_view::npos) {
        const std::string_view tag = text.substr(pos + 1, close - pos - 1);
        Color parsed;
        if (tag.starts_with("color=") && depth < kMaxDepth && ParseColor(tag.substr(6), parsed)) {
          // The stack holds the colour to return to, so a closing tag restores what surrounded the
          // pair.
          stack[depth++] = color;
          // The tag's colour, faded by the text's own alpha.
          color = {parsed.r, parsed.g, parsed.b, parsed.a * settings.color.a};
          pos = close + 1;
          continue;
        }
        if (tag == "/color" && depth > 0) {
          color = stack[--depth];
          pos = close + 1;
          continue;
        }
      }
    }
    chars_.push_back({NextCodePoint(text, pos), color, 0.0f, nullptr});
  }
}

float TextLayouter::LineHeight(float fontSize, const TextLayoutSettings& settings) const {
  return fontSize * kLineHeight * settings.lineSpacing;
}

// Greedy, in one pass over each paragraph: x is the width so far, breakAt the latest place where
// the line may end and xAtBreak the width up to it. With 10-unit characters and a width of 45, "ab
// cd" overflows at d (40 + 10). The line ends after the space, x becomes 40 - 30 = 10 for the c
// already read, and d follows it on the new line.
float TextLayouter::Break(float fontSize, float wrapWidth, const TextLayoutSettings& settings) {
  const float ppu = settings.pixelsPerUnit > 0.0f ? settings.pixelsPerUnit : 1.0f;
  // Font size 14 at 1.5 pixels per unit is rasterised at 21 pixels; scale is then 14 / 21, so a
  // 12-pixel advance becomes 8 units.
  pixelSize_ = TextSystem::ClampPixelSize(fontSize * ppu);
  // Glyphs come at a whole pixel size; their metrics scale to the exact font size.
  const float scale = fontSize / static_cast<float>(pixelSize_);
  for (Char& ch : chars_) {
    if (ch.c == U'\n' || ch.c == U'\r') {
      ch.glyph = nullptr;
      ch.advance = 0.0f;
      continue;
    }
    ch.glyph = &text_.GetGlyph(ch.c, pixelSize_);
    // Copied, so the widths stay right even if a later lookup restarts the atlas and drops this
    // glyph.
    ch.advance = ch.glyph->advance * scale;
  }
  lines_.clear();
  const bool wrap = settings.wrap && wrapWidth > 0.0f;
  float widest = 0.0f;
  std::size_t start = 0;
  // Trailing spaces stay in the line's range but not in its width, so centred and right-aligned
  // lines are placed by their last visible character.
  auto endLine = [&](std::size_t begin, std::size_t end) {
    float width = 0.0f;
    std::size_t last = end;
    while (last > begin && chars_[last - 1].c == U' ') --last;
    for (std::size_t i = begin; i < last; ++i) width += chars_[i].advance;
    lines_.push_back({begin, end, width});
    widest = std::max(widest, width);
  };
  while (true) {
    // One paragraph: up to the next '\n'.
    std::size_t end = start;
    while (end < chars_.size() && chars_[end].c != U'\n') ++end;
    std::size_t lineStart = start;
    float x = 0.0f;
    std::size_t breakAt = lineStart;  // where the next line starts when this one breaks
    float xAtBreak = 0.0f;
    bool wrapped = false;
    for (std::size_t i = start; i < end; ++i) {
      const Char& ch = chars_[i];
      if (ch.c == U' ') {
        if (wrapped && i == lineStart) {
          // Spaces at the start of a wrapped line are dropped.
          ++lineStart;
          breakAt = lineStart;
          continue;
        }
        x += ch.advance;
        breakAt = i + 1;
        xAtBreak = x;
        continue;
      }
      // A wide character allows a break before it here, and after it further down, once its
      // advance is in x.
      if (BreaksAlone(ch.c) && i > lineStart) {
        breakAt = i;
        xAtBreak = x;
      }
      // i > lineStart keeps at least one character on each wrapped line, so a character wider than
      // the rect cannot stall the loop.
      if (wrap && i > lineStart && x + ch.advance > wrapWidth + kFitSlack) {
        if (breakAt > lineStart && breakAt <= i) {
          endLine(lineStart, breakAt);
          x -= xAtBreak;
          lineStart = breakAt;
        } else {
          // A word wider than the line: split it here.
          endLine(lineStart, i);
          x = 0.0f;
          lineStart = i;
        }
        wrapped = true;
        // Drop the spaces that now start the line.
        while (lineStart < i && chars_[lineStart].c == U' ') {
          x -= chars_[lineStart].advance;
          ++lineStart;
        }
        // Possible when little stood before the break: with width 28, a break at 5 and 20 units
        // after it, a 10-unit character gives 35, and after the move still 20 + 10 = 30.
        if (i > lineStart && x + ch.advance > wrapWidth + kFitSlack) {
          // The word moved down is still wider than the line: split it too.
          endLine(lineStart, i);
          x = 0.0f;
          lineStart = i;
        }
        breakAt = lineStart;
        xAtBreak = 0.0f;
      }
      x += ch.advance;
      if (BreaksAlone(ch.c)) {
        breakAt = i + 1;
        xAtBreak = x;
      }
    }
    // Runs for an empty paragraph too, so "a\n\nb" gives three lines and a trailing newline adds
    // an empty one.
    endLine(lineStart, end);
    if (end >= chars_.size()) break;
    start = end + 1;
  }
  return widest;
}

bool TextLayouter::Fits(float fontSize, Rect rect, const TextLayoutSettings& settings) {
  const float widest = Break(fontSize, rect.width, settings);
  const float height = static_cast<float>(lines_.size()) * LineHeight(fontSize, settings);
  // The width is checked too, because a line can pass the rect when wrapping is off or a single
  // character is wider than it.
  return height <= rect.height + kFitSlack && widest <= rect.width + kFitSlack;
}

std::size_t TextLayouter::LayOut(std::string_view text, Rect rect,
                                 const TextLayoutSettings& settings, std::vector<GlyphQuad>& out) {
  usedFontSize_ = 0.0f;
  lineCount_ = 0;
  // The form !(x > 0) refuses NaN as well as zero and negative spacing.
  if (text.empty() || !(settings.lineSpacing > 0.0f) || !std::isfinite(settings.lineSpacing)) {
    return 0;
  }
  Decode(text, settings);
  float fontSize = settings.fontSize;
  if (settings.bestFit) {
    int lo = std::max(1, std::min(settings.minSize, settings.maxSize));
    int hi = std::max(lo, settings.maxSize);
    // The largest size that fits; the smallest when none does.
    int best = lo;
    // Binary search, which relies on smaller sizes fitting whenever a larger one does. From 10 to
    // 40 it tries 25; if that fits, 33; if that does not, 29. Each try looks up the glyphs at that
    // size and may rasterise them.
    while (lo <= hi) {
      const int mid = lo + (hi - lo) / 2;
      if (Fits(static_cast<float>(mid), rect, settings)) {
        best = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    fontSize = static_cast<float>(best);
  }
  if (!(fontSize > 0.0f) || !std::isfinite(fontSize)) return 0;
  // The glyph references below are valid only if the atlas did not start again meanwhile; one
  // more pass after a restart finds every glyph in the new atlas.
  const std::uint64_t generation = text_.atlas().generation();
  Break(fontSize, rect.width, settings);
  // Growth changes the generation as well; the second pass then finds its glyphs in the cache and
  // breaks the same lines.
  if (text_.atlas().generation() != generation) Break(fontSize, rect.width, settings);
  usedFontSize_ = fontSize;

  const float ppu = settings.pixelsPerUnit > 0.0f ? settings.pixelsPerUnit : 1.0f;
  const float scale = fontSize / static_cast<float>(pixelSize_);
  const float lineHeight = LineHeight(fontSize, settings);
  std::size_t lineTotal = lines_.size();
  if (settings.truncate && lineHeight > 0.0f) {
    // A 10-unit font at spacing 1 has 12-unit lines, so a height of 40 keeps floor(3.33) = 3 of
    // them.
    const auto fit = static_cast<std::size_t>(std::floor((rect.height + kFitSlack) / lineHeight));
    lineTotal = std::min(lineTotal, fit);
  }
  lineCount_ = static_cast<int>(lineTotal);
  const float blockHeight = static_cast<float>(lineTotal) * lineHeight;
  // y grows upwards, and lines go down from top. In the middle case, a block of 24 in a height of
  // 40 puts top at 32, leaving 8 above and 8 below.
  float top = rect.yMax();
  if (settings.vertical == TextLayoutSettings::Vertical::Middle) {
    top = rect.y + (rect.height + blockHeight) * 0.5f;
  } else if (settings.vertical == TextLayoutSettings::Vertical::Bottom) {
    top = rect.y + blockHeight;
  }
  // For a line of 12, an ascender of 8 and a descender of -2, the baseline lies (12 - 10) / 2 + 8
  // = 9 below the line's top.
  const FontLibrary::Metrics metrics = text_.MetricsAt(pixelSize_);
  const float ascender = metrics.ascender * scale;
  const float descender = metrics.descender * scale;
  // The glyphs' box (ascender to descender) is centred in the line.
  const float baselineInLine = (lineHeight - (ascender - descender)) * 0.5f + ascender;
  const GlyphAtlas& atlas = text_.atlas();
  const std::size_t before = out.size();
  for (std::size_t l = 0; l < lineTotal; ++l) {
    const Line& line = lines_[l];
    float x = rect.x;
    if (settings.horizontal == TextLayoutSettings::Horizontal::Center) {
      x = rect.x + (rect.width - line.width) * 0.5f;
    } else if (settings.horizontal == TextLayoutSettings::Horizontal::Right) {
      x = rect.xMax() - line.width;
    }
    // Baselines sit on whole pixels, so glyphs are not smeared across two rows.
    float baseline = top - static_cast<float>(l) * lineHeight - baselineInLine;
    baseline = std::round(baseline * ppu) / ppu;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const Char& ch = chars_[i];
      if (ch.glyph == nullptr) continue;
      const TextSystem::Glyph& g = *ch.glyph;
      if (g.width > 0 && g.height > 0) {
        // Only the drawn position is rounded; x keeps the exact advances, so rounding errors do
        // not add up along the line.
        const float gx = std::round((x + g.bearingX * scale) * ppu) / ppu;
        // The quad's bottom edge: a glyph 13 pixels high with bearingY 10 reaches 3 pixels below
        // the baseline.
        const float gy = baseline + (g.bearingY - static_cast<float>(g.height)) * scale;
        out.push_back({Rect(gx, gy, static_cast<float>(g.width) * scale,
                            static_cast<float>(g.height) * scale),
                       atlas.UvOf(g.x, g.yTop, g.width, g.height), ch.color});
      }
      x += ch.advance;
    }
  }
  return out.size() - before;
}

}  // namespace engine
