/*
 * Checks how text becomes positioned glyph quads, and how fonts and the glyph atlas serve that
 * work. The fixture shares one TextSystem, one log and its recorded lines across the suite, while
 * each test gets its own TextLayouter. A test fills a TextLayoutSettings, lays out a string in a
 * rect, then examines the returned quads and the line count or font size the layouter keeps from
 * that call. Coordinates grow upwards, so a lower line has a smaller y. The TextSystemTest cases
 * build their own systems, because they need unusual font lists or a filled atlas.
 */
#include "platform/text/text_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/render/text_mesh.h"
#include "platform/text/text_mesh_layout.h"
#include "platform/text/text_system.h"
#include "support/test_engine.h"

namespace engine {
namespace {

using H = TextLayoutSettings::Horizontal;
using V = TextLayoutSettings::Vertical;

// The fonts are shared by the tests of this file: opening them is the slow part.
class TextLayoutTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    log_ = new Log();
    // The receiver captures nothing and reads the static lines_ on each message, so lines_ has to
    // be set before anything logs. That is why it is created ahead of the TextSystem, which logs
    // fonts it cannot open.
    log_->AddReceiver([](const std::string& message, const std::string&, LogLevel) {
      lines_->push_back(message);
    });
    lines_ = new std::vector<std::string>();
    text_ = new TextSystem(*log_, {TextSystem::kDefaultFont, TextSystem::kDefaultFallbackFont});
  }
  static void TearDownTestSuite() {
    // The reverse of the order of creation: the text system was built on *log_, and the log's
    // receiver writes to lines_.
    delete text_;
    delete lines_;
    delete log_;
  }

  // Returns the quads by value, so results of several calls can be compared. lineCount() and
  // usedFontSize() describe the latest call only and must be read before the next one.
  std::vector<GlyphQuad> LayOut(std::string_view s, Rect rect, const TextLayoutSettings& settings) {
    std::vector<GlyphQuad> out;
    layouter.LayOut(s, rect, settings, out);
    return out;
  }
  // The smallest rect around all quads, so it measures glyph areas and not line boxes. The limits
  // start inverted so that the first quad replaces them; an empty list would give a width of -2e9,
  // so callers need at least one quad.
  static Rect Bounds(const std::vector<GlyphQuad>& quads) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const GlyphQuad& q : quads) {
      x0 = std::min(x0, q.rect.xMin());
      y0 = std::min(y0, q.rect.yMin());
      x1 = std::max(x1, q.rect.xMax());
      y1 = std::max(y1, q.rect.yMax());
    }
    return {x0, y0, x1 - x0, y1 - y0};
  }
  // Counts recorded lines that contain the text. The record is not cleared between tests, so the
  // text searched for should belong to one test only.
  static int Count(const std::string& text) {
    return static_cast<int>(std::count_if(lines_->begin(), lines_->end(), [&](const auto& l) {
      return l.find(text) != std::string::npos;
    }));
  }

  static inline Log* log_ = nullptr;
  static inline std::vector<std::string>* lines_ = nullptr;
  static inline TextSystem* text_ = nullptr;
  // Built anew for each test, after SetUpTestSuite has set text_, so no line count or font size
  // carries over from another test.
  TextLayouter layouter{*text_};
};

TEST_F(TextLayoutTest, GlyphsAdvanceAlongOneBaselineFromTheLeftEdge) {
  TextLayoutSettings s;
  s.fontSize = 20;
  const std::vector<GlyphQuad> quads = LayOut("HH", {0, 0, 200, 100}, s);
  ASSERT_EQ(quads.size(), 2u);
  const TextSystem::Glyph& h = text_->GetGlyph(U'H', 20);
  // Same glyph, same size, same bottom; the second one advance pixels further.
  EXPECT_FLOAT_EQ(quads[0].rect.width, quads[1].rect.width);
  EXPECT_FLOAT_EQ(quads[0].rect.y, quads[1].rect.y);
  EXPECT_NEAR(quads[1].rect.x - quads[0].rect.x, h.advance, 1.0f);
  EXPECT_NEAR(quads[0].rect.x, h.bearingX, 1.0f);
  // Top alignment: the capital sits in the first line, 1.2 x font size high.
  EXPECT_LE(quads[0].rect.yMax(), 100.0f);
  // The first line is 20 x 1.2 = 24 high and hangs from the top of the rect at y 100, so it covers
  // 76 to 100.
  EXPECT_GE(quads[0].rect.y, 100.0f - 24.0f);
  EXPECT_EQ(layouter.lineCount(), 1);
  // The atlas area of the glyph carries ink.
  EXPECT_GT(quads[0].uv.width, 0.0f);
  EXPECT_FALSE(h.placeholder);
}

struct AlignCase {
  H h;
  V v;
  // -1 skips the centre check on that axis; those rows are aligned to an edge, and the edge checks
  // cover them instead.
  float centreX, centreY;  // expected centre of the ink, +-3 units
};

TEST_F(TextLayoutTest, AlignmentPlacesTheBlockInTheRect) {
  const AlignCase cases[] = {
      {H::Left, V::Top, -1, -1},    {H::Center, V::Middle, 150, 50}, {H::Right, V::Bottom, -1, -1},
      {H::Center, V::Top, 150, -1}, {H::Left, V::Middle, -1, 50},
  };
  const Rect rect{0, 0, 300, 100};
  for (const AlignCase& c : cases) {
    TextLayoutSettings s;
    s.fontSize = 20;
    s.horizontal = c.h;
    s.vertical = c.v;
    const Rect b = Bounds(LayOut("Hello", rect, s));
    // Names the failing row: the horizontal value in the tens, the vertical one in the units.
    SCOPED_TRACE(static_cast<int>(c.h) * 10 + static_cast<int>(c.v));
    if (c.centreX >= 0) {
      EXPECT_NEAR(b.center().x, c.centreX, 3.0f);
    }
    if (c.centreY >= 0) {
      EXPECT_NEAR(b.center().y, c.centreY, 3.0f);
    }
    if (c.h == H::Left) {
      EXPECT_LT(b.x, 5.0f);
    }
    if (c.h == H::Right) {
      EXPECT_GT(b.xMax(), 295.0f);
    }
    if (c.v == V::Top) {
      // The margin is 8 units because the bounds hold only the glyphs, which do not fill the
      // 24-unit line.
      EXPECT_GT(b.yMax(), 100.0f - 8.0f);
    }
    if (c.v == V::Bottom) {
      EXPECT_LT(b.y, 8.0f);
    }
  }
}

struct WrapCase {
  const char* name;
  const char* text;
  float width;
  bool wrap;
  int lines;
};

// With those widths, "hello hello" needs about 110 and breaks at 80 but not at 200. Fifteen
// letters without a space, about 156 wide, take three lines of 60. Wide characters are about 20
// each, so 45 holds two and six of them make three lines. A final newline opens an empty line,
// which is counted too.
TEST_F(TextLayoutTest, LinesBreakAtWordsWideCharactersAndNewlines) {
  // At 20 px DejaVu Sans, "hello" is about 52 px and a space about 6 px.
  const WrapCase cases[] = {
      {"fits", "hello hello", 200, true, 1},
      {"word moves down whole", "hello hello", 80, true, 2},
      {"no wrap keeps one line", "hello hello", 80, false, 1},
      {"newline always breaks", "a\nb\n", 200, false, 3},
      {"long word is split", "hellohellohello", 60, true, 3},
      {"CJK characters break alone", "中文中文中文", 45, true, 3},
      {"hanging spaces do not break", "hello      ", 56, true, 1},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextLayoutSettings s;
    s.fontSize = 20;
    s.wrap = c.wrap;
    LayOut(c.text, {0, 0, c.width, 500}, s);
    EXPECT_EQ(layouter.lineCount(), c.lines);
  }
  // A wrapped line starts at the left edge: the spaces before it are dropped.
  TextLayoutSettings s;
  s.fontSize = 20;
  const std::vector<GlyphQuad> quads = LayOut("hello   hello", {0, 0, 70, 500}, s);
  // Spaces produce no quad, so the ten quads are the letters and quads[5] is the second "h",
  // directly comparable with quads[0].
  ASSERT_EQ(quads.size(), 10u);
  EXPECT_NEAR(quads[5].rect.x, quads[0].rect.x, 0.5f);
  // One line down is 24 units, hence more than 20 below.
  EXPECT_LT(quads[5].rect.y, quads[0].rect.y - 20.0f);
}

TEST_F(TextLayoutTest, TruncateDropsLinesBelowTheRect) {
  TextLayoutSettings s;
  s.fontSize = 20;  // 24 a line
  s.truncate = true;
  LayOut("a\nb\nc\nd", {0, 0, 100, 50}, s);
  // Two lines take 48 of the 50 units; a third would need 72. Without truncation all four are kept
  // and run past the rect.
  EXPECT_EQ(layouter.lineCount(), 2);
  s.truncate = false;
  LayOut("a\nb\nc\nd", {0, 0, 100, 50}, s);
  EXPECT_EQ(layouter.lineCount(), 4);
}

TEST_F(TextLayoutTest, BestFitTakesTheLargestSizeThatFits) {
  TextLayoutSettings s;
  s.bestFit = true;
  s.minSize = 8;
  s.maxSize = 60;
  // Short text in a large rect: the largest size.
  LayOut("OK", {0, 0, 400, 200}, s);
  EXPECT_EQ(layouter.usedFontSize(), 60.0f);
  // A long text in a small rect: smaller, and it fits while one size up does not.
  const std::string lines = "Network error, please try again later.";
  const Rect rect{0, 0, 200, 80};
  const Rect b = Bounds(LayOut(lines, rect, s));
  const float used = layouter.usedFontSize();
  EXPECT_LT(used, 60.0f);
  EXPECT_GT(used, 8.0f);
  // The height of the block is lines x size x line height; the extra 0.01 absorbs float rounding.
  EXPECT_LE(static_cast<float>(layouter.lineCount()) * used * TextLayouter::kLineHeight, 80.01f);
  EXPECT_LE(b.width, 200.5f);
  // The copy differs only in using a fixed size one point larger. Wrapping takes care of the
  // width, so the height is what must overflow.
  TextLayoutSettings bigger = s;
  bigger.bestFit = false;
  bigger.fontSize = used + 1;
  LayOut(lines, rect, bigger);
  EXPECT_GT(static_cast<float>(layouter.lineCount()) * (used + 1) * TextLayouter::kLineHeight,
            80.0f);
  // Nothing fits: the smallest size.
  LayOut(lines, {0, 0, 10, 5}, s);
  // minSize is a floor: the text is laid out at 8 even though it overflows.
  EXPECT_EQ(layouter.usedFontSize(), 8.0f);
}

TEST_F(TextLayoutTest, ChineseComesFromTheFallbackFont) {
  int face = -1;
  unsigned glyph = 0;
  // Face numbers follow the order of the font list given to the TextSystem: 0 is the default font,
  // 1 the fallback.
  ASSERT_EQ(text_->fonts().faceCount(), 2);
  ASSERT_TRUE(text_->fonts().Find(U'版', face, glyph));
  EXPECT_EQ(face, 1);
  ASSERT_TRUE(text_->fonts().Find(U'V', face, glyph));
  EXPECT_EQ(face, 0);
  TextLayoutSettings s;
  s.fontSize = 24;
  const std::vector<GlyphQuad> quads = LayOut("版本验证 V1", {0, 0, 400, 100}, s);
  // Four Chinese characters, "V" and "1"; the space gives no quad.
  EXPECT_EQ(quads.size(), 6u);
  for (char32_t c : {U'版', U'本', U'验', U'证'}) EXPECT_FALSE(text_->GetGlyph(c, 24).placeholder);
  // Wide characters are about a font size wide.
  EXPECT_NEAR(text_->GetGlyph(U'版', 24).advance, 24.0f, 2.0f);
}

TEST_F(TextLayoutTest, MissingCharacterIsLoggedOnceAndDrawnAsABox) {
  TextLayoutSettings s;
  s.fontSize = 20;
  // The bytes CD B8 are U+0378 in UTF-8. The literal is split because "b" is a hex digit and would
  // otherwise be read as part of the escape.
  const std::string text =
      "a\xCD\xB8"
      "b";  // U+0378 is not assigned: no font has it
  const std::vector<GlyphQuad> quads = LayOut(text, {0, 0, 200, 50}, s);
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_TRUE(text_->GetGlyph(0x378, 20).placeholder);
  EXPECT_GT(quads[1].rect.width, 4.0f);
  EXPECT_GT(quads[1].rect.height, 10.0f);
  EXPECT_EQ(Count("U+0378"), 1);
  LayOut(text, {0, 0, 200, 50}, s);
  s.fontSize = 30;
  LayOut(text, {0, 0, 200, 50}, s);
  EXPECT_EQ(Count("U+0378"), 1) << "one line per character, whatever the size";
}

TEST_F(TextLayoutTest, RichTextColourTagsNestAndUnknownTagsShow) {
  TextLayoutSettings s;
  s.fontSize = 20;
  s.richText = true;
  s.color = {1, 1, 1, 0.5f};
  // A colour tag replaces red, green and blue but keeps the alpha of the settings, here 0.5. Each
  // closing tag returns to the colour before its opening tag, so "d" is red again and "e" white.
  // Named green is (0, 0.5, 0), not full green.
  const std::vector<GlyphQuad> quads =
      LayOut("a<color=#ff0000>b<color=green>c</color>d</color>e", {0, 0, 300, 50}, s);
  ASSERT_EQ(quads.size(), 5u);
  EXPECT_EQ(quads[0].color, (Color{1, 1, 1, 0.5f}));
  EXPECT_EQ(quads[1].color, (Color{1, 0, 0, 0.5f}));
  EXPECT_EQ(quads[2].color, (Color{0, 0.5f, 0, 0.5f}));
  EXPECT_EQ(quads[3].color, (Color{1, 0, 0, 0.5f}));
  EXPECT_EQ(quads[4].color, (Color{1, 1, 1, 0.5f}));
  // Without rich text, and for tags it does not know, the brackets are text.
  EXPECT_EQ(LayOut("<b>x</b>", {0, 0, 300, 50}, s).size(), 8u);
  s.richText = false;
  // Every character is drawn: 11 for the opening tag, 1 for "x" and 8 for the closing tag.
  EXPECT_EQ(LayOut("<color=red>x</color>", {0, 0, 300, 50}, s).size(), 20u);
}

TEST_F(TextLayoutTest, PixelsPerUnitRasterisesLargerButKeepsTheLayout) {
  TextLayoutSettings s;
  s.fontSize = 20;
  const Rect one = Bounds(LayOut("Hello", {0, 0, 300, 100}, s));
  s.pixelsPerUnit = 2.0f;
  const Rect two = Bounds(LayOut("Hello", {0, 0, 300, 100}, s));
  EXPECT_NEAR(one.width, two.width, 2.0f);
  EXPECT_NEAR(one.height, two.height, 2.0f);
  // 20 units at 2 pixels per unit make a 40-pixel glyph, while the quads stay in units.
  EXPECT_FALSE(text_->GetGlyph(U'H', 40).placeholder);
}

TEST_F(TextLayoutTest, TextMeshIsCentredOnItsOriginInWorldUnits) {
  testing::TestEngine engine;
  auto& mesh = engine->CreateObject("Score").AddComponent<TextMesh>();
  mesh.text = "1234";
  mesh.fontSize = 20;
  mesh.characterSize = 0.05f;  // one font point = 0.05 units: the text is about 1 unit high
  std::vector<GlyphQuad> quads;
  ASSERT_EQ(LayOutTextMesh(layouter, mesh, 1.0f, quads), 4u);
  const Rect b = Bounds(quads);
  EXPECT_NEAR(b.center().x, 0.0f, 0.05f);
  EXPECT_NEAR(b.center().y, 0.0f, 0.15f);
  // At 0.05 units a point, 1.5 to 3 units are 30 to 60 points, or 7.5 to 15 for each of the four
  // digits.
  EXPECT_GT(b.width, 1.5f);
  EXPECT_LT(b.width, 3.0f);
  EXPECT_EQ(quads[0].color, mesh.color);
  mesh.characterSize = 0.0f;
  quads.clear();
  // A character size of zero yields no quads.
  EXPECT_EQ(LayOutTextMesh(layouter, mesh, 1.0f, quads), 0u);
}

TEST(TextSystemTest, AFontThatCannotBeOpenedIsLoggedAndLeftOut) {
  Log log;
  std::vector<std::string> lines;
  log.AddReceiver([&](const std::string& m, const std::string&, LogLevel) { lines.push_back(m); });
  TextSystem text(log, {"/nonexistent/font.ttf", TextSystem::kDefaultFont});
  // The unopened font takes no face number, so the second font in the list is the only face.
  EXPECT_EQ(text.fonts().faceCount(), 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("/nonexistent/font.ttf"), std::string::npos);
  EXPECT_FALSE(text.GetGlyph(U'A', 16).placeholder);

  // With no fonts at all, a glyph can still be requested and comes back as a placeholder.
  TextSystem none(log, {});
  EXPECT_TRUE(none.GetGlyph(U'A', 16).placeholder);
}

TEST(TextSystemTest, AFullAtlasStartsAgainAndKeepsServingGlyphs) {
  Log log;
  TextSystem text(log, {TextSystem::kDefaultFont});
  GlyphAtlas& atlas = text.atlas();
  const std::uint64_t generation = atlas.generation();
  // Large glyphs of many letters fill the atlas (1024 x 4096) and make it start again.
  int placeholders = 0;
  // Eight sizes of 26 letters make 208 glyphs. Adding each bool counts the placeholders, so one
  // glyph refused for lack of room would show in the sum.
  for (int size = 200; size <= 256; size += 8) {
    for (char32_t c = U'A'; c <= U'Z'; ++c) placeholders += text.GetGlyph(c, size).placeholder;
  }
  EXPECT_EQ(placeholders, 0);
  EXPECT_GT(atlas.texture()->height, 256);
  EXPECT_NE(atlas.generation(), generation);
  // Whatever was forgotten on the way is rasterised again where the cache says it is.
  for (char32_t c : {U'A', U'Z'}) {
    const TextSystem::Glyph& g = text.GetGlyph(c, 200);
    ASSERT_GT(g.width, 0);
    int ink = 0;
    const Texture& t = *atlas.texture();
    for (int y = g.yTop; y < g.yTop + g.height; ++y) {
      // Offset 3 of each four-byte pixel is the alpha, which holds the coverage; yTop counts rows
      // from the top of the texture.
      for (int x = g.x; x < g.x + g.width; ++x) ink += t.pixels[(y * t.width + x) * 4 + 3] > 128;
    }
    // More than a tenth of the glyph's area must be inked, so a stale position pointing at empty
    // atlas space fails.
    EXPECT_GT(ink, g.width * g.height / 10);
  }
}

}  // namespace
}  // namespace engine
