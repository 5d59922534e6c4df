#include "platform/core/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace engine::utf8 {
namespace {

// Every length of sequence at both of its ends writes and reads back the same code point.
TEST(Utf8Test, CodePointsWrittenAsUtf8ReadBackTheSame) {
  for (const char32_t c : {U'\0', U'A', char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF},
                           char32_t{0x800}, char32_t{0xD7FF}, char32_t{0xE000}, char32_t{0xFFFD},
                           char32_t{0xFFFF}, char32_t{0x10000}, char32_t{0x10FFFF}}) {
    std::string text;
    Append(text, c);
    std::size_t pos = 0;
    EXPECT_EQ(Next(text, pos), c) << static_cast<unsigned>(c);
    EXPECT_EQ(pos, text.size()) << static_cast<unsigned>(c);
  }
  std::string text;
  Append(text, U'金');
  Append(text, U'币');
  EXPECT_EQ(text, "金币");
}

TEST(Utf8Test, WhatIsNoCodePointIsWrittenAsTheReplacementCharacter) {
  for (const char32_t c : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    std::string text;
    Append(text, c);
    EXPECT_EQ(text, "\xEF\xBF\xBD") << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace engine::utf8
