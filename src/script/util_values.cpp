/*
 * Converts script values to numbers, draws random numbers, and measures or searches text. Int and
 * Long share WholeOf, and Float falls back on it for values that are neither double nor string. A
 * value that cannot be read as a number becomes 0 rather than an error, and whole numbers out of
 * range stop at the limit of the type. Both Random overloads draw from the generator of the
 * engine's UtilRandom service, so they advance one shared sequence.
 */
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "platform/core/utf8.h"
#include "script/util.h"

#define ENGINE_LOG_DOMAIN "script"

namespace {

// Conversion of a script value to a whole number, ties to even; saturating.
template <class T>
T WholeOf(const engine::Value& o) {
  constexpr auto lo = std::numeric_limits<T>::min();
  constexpr auto hi = std::numeric_limits<T>::max();
  auto fromDouble = [&](double d) -> T {
    if (std::isnan(d)) return 0;
    const double r = std::nearbyint(d);
    if (r <= static_cast<double>(lo)) return lo;
    // For std::int64_t, hi as a double rounds up to 2^63, which the type cannot hold; >= returns
    // hi before the cast could overflow.
    if (r >= static_cast<double>(hi)) return hi;
    return static_cast<T>(r);
  };
  if (const auto* i = o.get_if<std::int64_t>()) {
    return static_cast<T>(std::clamp<std::int64_t>(*i, lo, hi));
  }
  if (const auto* d = o.get_if<double>()) return fromDouble(*d);
  if (const auto* b = o.get_if<bool>()) return *b ? 1 : 0;
  if (const auto* s = o.get_if<std::string>()) {
    std::string_view text = *s;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
      text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
      text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
      negative = text.front() == '-';
      text.remove_prefix(1);
    }
    if (text.empty()) return 0;
    std::int64_t value = 0;
    for (char c : text) {
      // Digits only: the string "12.7" gives 0, whereas the double 12.7 gives 13.
      if (c < '0' || c > '9') return 0;
      // Tested before multiplying, since signed overflow is undefined: after 922337203685477580 a
      // 7 still fits, an 8 saturates.
      if (value > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10) {
        return negative ? lo : hi;
      }
      value = value * 10 + (c - '0');
    }
    return static_cast<T>(std::clamp<std::int64_t>(negative ? -value : value, lo, hi));
  }
  return 0;
}

}  // namespace

int Util::Int(const engine::Value& o) {
  return WholeOf<int>(o);
}

std::int64_t Util::Long(const engine::Value& o) {
  return WholeOf<std::int64_t>(o);
}

float Util::Float(const engine::Value& o) {
  double value = 0.0;
  if (const auto* d = o.get_if<double>()) {
    value = *d;
  } else if (const auto* s = o.get_if<std::string>()) {
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(s->c_str(), &end);
    // The whole string must be a number in range: "1.5x" gives 0.
    value = (end != s->c_str() && *end == '\0' && errno == 0) ? parsed : 0.0;
  } else {
    value = static_cast<double>(WholeOf<std::int64_t>(o));
  }
  if (!std::isfinite(value)) return static_cast<float>(value);
  // Rounds to two decimals: 1.236 becomes 123.6, then 124, then 1.24.
  return static_cast<float>(std::nearbyint(value * 100.0) / 100.0);
}

int Util::Random(engine::Engine& engine, int min, int max) {
  if (max <= min) return min;
  // The distribution includes both ends, so max - 1 keeps max out: Random(1, 4) gives 1, 2 or 3.
  std::uniform_int_distribution<int> pick(min, max - 1);
  return pick(engine.Service<UtilRandom>().generator());
}

float Util::Random(engine::Engine& engine, float min, float max) {
  if (min > max) std::swap(min, max);
  if (!(min < max)) return min;  // equal bounds, or NaN
  std::uniform_real_distribution<float> pick(min, max);
  // Rounding in the distribution can push a float past the upper bound; the cap prevents that.
  return std::min(pick(engine.Service<UtilRandom>().generator()), max);
}

std::string Util::Uid(std::string_view uid) {
  // "a_b_7" gives "7", and a trailing underscore gives an empty string.
  const auto last = uid.rfind('_');
  return std::string(last == std::string_view::npos ? uid : uid.substr(last + 1));
}

int Util::GetStringLength(std::string_view text) {
  // Counts UTF-16 units, not bytes: a code point from 0x10000 up takes two, so "a" plus one emoji
  // of that range gives 3.
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) units += engine::utf8::Next(text, pos) >= 0x10000 ? 2 : 1;
  return static_cast<int>(std::min<std::size_t>(units, std::numeric_limits<int>::max()));
}

// An empty value matches any text, here and in the two functions below.
bool Util::StringStartsWith(std::string_view text, std::string_view value) {
  return text.starts_with(value);
}

bool Util::StringEndsWith(std::string_view text, std::string_view value) {
  return text.ends_with(value);
}

bool Util::StringContains(std::string_view text, std::string_view value) {
  return text.find(value) != std::string_view::npos;
}
