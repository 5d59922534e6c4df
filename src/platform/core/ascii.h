#pragma once

#include <cstddef>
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

// Whether two texts are the same but for the case of the letters A to Z (header names, schemes).
inline bool AsciiEqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace engine
