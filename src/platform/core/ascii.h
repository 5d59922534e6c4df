#pragma once

#include <string>
#include <string_view>

namespace engine {

// The letters A to Z turned into a to z; every other byte (UTF-8 sequences included) is kept, the
// same in every locale. Names of files, bundles, assets and URL parts are compared this way.
inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

}  // namespace engine
