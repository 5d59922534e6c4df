#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Walking UTF-8 text by code point, for text measuring and length limits, and writing code
// points as UTF-8. Any byte string is accepted: a malformed sequence (stray continuation byte,
// truncated, overlong or surrogate sequence, byte above 0xF4) reads as U+FFFD and consumes one
// byte.
namespace engine::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Reads the code point at `pos` and moves `pos` past it. `pos` must be below text.size().
char32_t Next(std::string_view text, std::size_t& pos);
std::size_t Count(std::string_view text);
// The first `count` code points of `text` (all of it when it has fewer).
std::string_view Prefix(std::string_view text, std::size_t count);
// Characters drawn about twice as wide as Latin letters: CJK ideographs and punctuation, kana,
// Hangul, fullwidth forms and the common emoji blocks.
bool IsWide(char32_t c);
// Appends `c` as UTF-8; a surrogate or a value above U+10FFFF is written as U+FFFD.
void Append(std::string& out, char32_t c);

}  // namespace engine::utf8
