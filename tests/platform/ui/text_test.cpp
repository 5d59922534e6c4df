/*
 * Checks the height that Text asks for, which depends on how many lines its string wraps into. A
 * table varies the string, font size, line spacing and available width, and states the expected
 * line count. The test turns that count into a height, so a wrapping error shows up as a wrong
 * multiple of the line height. A separate test covers line spacing of zero and the default font
 * size.
 */
#include "platform/ui/text.h"

#include <gtest/gtest.h>

#include "platform/platform_classes.h"
#include "platform/ui/rect_transform.h"
#include "support/test_engine.h"

namespace engine::testing {
namespace {

// `lines` is worked out by hand from the glyph widths. LongWordSplits has 25 Latin glyphs of 10,
// or 250 units, which need three lines of 100. In HangingSpace "abcd efghi" fills exactly 100 and
// the space after it does not push the word down.
struct HeightCase {
  const char* name;
  const char* text;
  int fontSize;
  float lineSpacing;
  float width;  // 0: no RectTransform
  int lines;
};

class TextHeight : public ::testing::TestWithParam<HeightCase> {
 protected:
  void SetUp() override { RegisterPlatformClasses(engine->classes()); }
  TestEngine engine;
};

// MixedScripts shows a break between CJK glyphs: "coin " takes 50 and two glyphs 40, making 90,
// and the remaining four take 80 on the second line.
TEST_P(TextHeight, CountsWrappedLinesAtTheEstimatedGlyphWidths) {
  const HeightCase& c = GetParam();
  SceneObject& object = engine->CreateObject("label");
  if (c.width > 0.0f) object.AddComponent<RectTransform>().sizeDelta = {c.width, 50.0f};
  auto& text = object.AddComponent<Text>();
  text.text = c.text;
  text.fontSize = c.fontSize;
  text.lineSpacing = c.lineSpacing;
  // One line is font size times spacing times 1.2, so LineSpacing expects 2 * 10 * 1.5 * 1.2 = 36.
  // A font size of 0 gives 0 whatever the text.
  EXPECT_FLOAT_EQ(text.preferredHeight(), c.lines * c.fontSize * c.lineSpacing * 1.2f);
}

// At font size 20 a Latin glyph is 10 wide and a CJK glyph 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextHeight,
    ::testing::Values(HeightCase{"Empty", "", 20, 1.0f, 100.0f, 0},
                      HeightCase{"OneLineFits", "0123456789", 20, 1.0f, 100.0f, 1},
                      HeightCase{"OneOver", "0123456789A", 20, 1.0f, 100.0f, 2},
                      HeightCase{"WordsMoveWhole", "abcd efgh ijkl", 20, 1.0f, 100.0f, 2},
                      HeightCase{"HangingSpace", "abcd efghi jk", 20, 1.0f, 100.0f, 2},
                      HeightCase{"LongWordSplits", "abcdefghijklmnopqrstuvwxy", 20, 1.0f, 100.0f,
                                 3},
                      HeightCase{"Newlines", "a\nb\n\nc", 20, 1.0f, 100.0f, 4},
                      HeightCase{"TrailingNewline", "a\n", 20, 1.0f, 100.0f, 2},
                      HeightCase{"CrLf", "ab\r\ncd", 20, 1.0f, 100.0f, 2},
                      HeightCase{"CjkFive", "一二三四五", 20, 1.0f, 100.0f, 1},
                      HeightCase{"CjkSix", "一二三四五六", 20, 1.0f, 100.0f, 2},
                      HeightCase{"CjkEleven", "一二三四五六七八九十百", 20, 1.0f, 100.0f, 3},
                      HeightCase{"MixedScripts", "coin 金币金币金币", 20, 1.0f, 100.0f, 2},
                      HeightCase{"Kana", "コインコイン", 20, 1.0f, 100.0f, 2},
                      HeightCase{"NoRectNoWrap", "abcdefghijklmnopqrstuvwxyz", 20, 1.0f, 0.0f, 1},
                      HeightCase{"LineSpacing", "a\nb", 10, 1.5f, 100.0f, 2},
                      HeightCase{"InvalidUtf8", "\xff\xfe\xc3", 20, 1.0f, 20.0f, 2},
                      HeightCase{"ZeroFont", "abc", 0, 1.0f, 100.0f, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// No font size is set, so the second expectation also fixes the default at 14, giving 16.8 for one
// line.
TEST(TextLines, NonPositiveLineSpacingGivesNoHeight) {
  TestEngine engine;
  RegisterPlatformClasses(engine->classes());
  auto& text = engine->CreateObject("label").AddComponent<Text>();
  text.text = "abc";
  text.lineSpacing = 0.0f;
  EXPECT_EQ(text.preferredHeight(), 0.0f);
  text.lineSpacing = 1.0f;
  EXPECT_FLOAT_EQ(text.preferredHeight(), 14 * 1.2f);
}

}  // namespace
}  // namespace engine::testing
