/*
 * Makes refused JSON readable to people: ReadJson uses FindDepth to place a nesting failure and
 * StripPrefix to shorten the library's messages, and Located later joins the stored offset with
 * the same text.
 */
#include "platform/core/json_read.h"

#include <fmt/format.h>

#include <algorithm>

namespace engine {

std::string JsonReadError::Located(std::string_view text) const {
  if (!offset) return what;
  const std::size_t index = std::min(*offset, text.size());
  const auto begin = text.begin();
  const auto line = 1 + std::count(begin, begin + static_cast<std::ptrdiff_t>(index), '\n');
  const std::size_t lineStart = index == 0 ? std::string_view::npos : text.rfind('\n', index - 1);
  const std::size_t column = lineStart == std::string_view::npos ? index + 1 : index - lineStart;
  return fmt::format("{}:{}: {}", line, column, what);
}

namespace json_read_detail {

std::optional<std::size_t> FindDepth(std::string_view text, int depth) {
  int level = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so \" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With depth 2, "[[[" returns offset 2.
      if (++level > depth) return i;
    } else if (c == ']' || c == '}') {
      --level;
    }
  }
  return std::nullopt;
}

std::string StripPrefix(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    if (const std::size_t end = what.find("] "); end != std::string_view::npos) {
      what.remove_prefix(end + 2);
    }
  }
  if (what.starts_with("parse error")) {
    const std::size_t column = what.find("column ");
    if (const std::size_t colon = what.find(": ", column == std::string_view::npos ? 0 : column);
        colon != std::string_view::npos) {
      what.remove_prefix(colon + 2);
    }
  }
  return std::string(what);
}

}  // namespace json_read_detail
}  // namespace engine
