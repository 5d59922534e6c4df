/*
 * Turns element 1 of a script's table, or text passed in directly, into an int or float for number
 * tweens. The element goes through text first: ReadText formats what it holds, then ReadInt and
 * ReadFloat give that string to the static parsers, so a number and its printed form are read
 * alike. Text of the wrong form ends in Refuse, which throws, so no partial result is returned.
 * ReadText calls `read` without testing it, so the cell must be known to be filled beforehand.
 */
#include "ui/table_cell.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace {

// Narrows the view without copying, so the result lives only as long as the caller's characters.
// All-blank text gives an empty view, which the parsers test before they call front().
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

[[noreturn]] void Refuse(std::string_view text, const char* kind) {
  throw std::invalid_argument(fmt::format("\"{}\" is not {}", text, kind));
}

}  // namespace

std::string TableCell::ReadText() const {
  const engine::Value value = read();
  if (const auto* i = value.get_if<std::int64_t>()) return std::to_string(*i);
  // Scripts print numbers with 14 significant digits; whole numbers come out without decimals.
  if (const auto* d = value.get_if<double>()) return fmt::format("{:.14g}", *d);
  if (const auto* s = value.get_if<std::string>()) return *s;
  if (value.type() == engine::ValueType::None) {
    throw std::invalid_argument("element 1 of the table is nil");
  }
  throw std::invalid_argument(fmt::format("element 1 of the table is a {}, not a number",
                                          engine::ValueTypeName(value.type())));
}

// A double that prints without decimals passes: 10.0 becomes "10" and then 10, while 2.5 is
// refused.
int TableCell::ReadInt() const {
  return ParseInt(ReadText());
}

float TableCell::ReadFloat() const {
  return ParseFloat(ReadText());
}

int TableCell::ParseInt(std::string_view text) {
  std::string_view body = Trim(text);
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  // from_chars accepts a minus sign itself, so a digit is required here; otherwise "--5" would
  // parse.
  if (body.empty() || body.front() < '0' || body.front() > '9') Refuse(text, "a whole number");
  std::int64_t magnitude = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), magnitude);
  if (error != std::errc{} || end != body.data() + body.size()) Refuse(text, "a whole number");
  // Held in 64 bits because the magnitude of "-2147483648" is one above the int maximum and fits
  // only once negated.
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    Refuse(text, "a 32-bit whole number");
  }
  return static_cast<int>(value);
}

float TableCell::ParseFloat(std::string_view text) {
  std::string_view body = Trim(text);
  if (!body.empty() && body.front() == '+') body.remove_prefix(1);
  if (body.empty() || body.front() == '+') Refuse(text, "a number");
  float value = 0.0f;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  // from_chars stops at the first character it cannot use, so "12abc" is caught by comparing the
  // end. It also reads "inf" and "nan", which the finite test turns away.
  if (error != std::errc{} || end != body.data() + body.size() || !std::isfinite(value)) {
    Refuse(text, "a number");
  }
  return value;
}

int TableCell::ParseGroupedInt(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') {
    Refuse(text, "a grouped whole number");
  }
  std::int64_t value = 0;
  for (char c : text) {
    if (c == ',') continue;
    if (c < '0' || c > '9') Refuse(text, "a grouped whole number");
    value = value * 10 + (c - '0');
    // Testing after each digit keeps value at or below 2147483647 before the next multiplication,
    // so long text cannot overflow the 64 bits.
    if (value > std::numeric_limits<int>::max()) Refuse(text, "a 32-bit whole number");
  }
  return static_cast<int>(value);
}
