/*
 * Turns numbers, engine values and calendar times into text by pattern, and converts calendar
 * times to and from day counts, milliseconds and the system clock. A number becomes a sign and a
 * string of decimal digits, and Round cuts those digits for the fixed, grouped and custom
 * patterns, while D, X and pattern-less output go back to the original value. FormatText fills its
 * placeholders through FormatValue, which picks the output by the held type and passes numbers to
 * FormatNumber. The date functions share only the zero padding with the number side. The calendar
 * arithmetic needs no time zone; only LocalDateTime and FromLocalDateTime ask the C library for
 * the local one.
 */
#include "platform/core/text_format.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "platform/core/asset.h"
#include "platform/core/component.h"
#include "platform/core/scene_object.h"

namespace engine {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// A non-negative decimal number: the digits with the decimal point after `point` of them.
struct Decimal {
  std::string digits;
  // Can be zero or negative for small floats: 0.05 has digits starting with 5 and point -1,
  // meaning one more zero between the decimal point and the first digit.
  int point = 0;
};

Decimal DecimalOf(std::uint64_t magnitude) {
  std::string digits = std::to_string(magnitude);
  const int point = static_cast<int>(digits.size());
  return {std::move(digits), point};
}

// 15 significant digits of a finite, non-negative float.
Decimal DecimalOf(double magnitude) {
  // Zero gets one digit here, the same form the integer overload gives it.
  if (magnitude == 0.0) return {"0", 1};
  const std::string text = fmt::format("{:.14e}", magnitude);  // d.dddddddddddddde±XX
  const auto e = text.find('e');
  // Drops the '.' at index 1 and keeps the 15 digits. For 1234.5 the text is 1.23450000000000e+03,
  // so the digits are 123450000000000 and the point is 3 + 1 = 4.
  std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
  const int exponent = std::stoi(text.substr(e + 1));
  return {std::move(digits), exponent + 1};
}

// Rounds half away from zero to `decimals` places and splits into the integer digits (no
// leading zeros, "0" at least) and exactly `decimals` fraction digits.
std::pair<std::string, std::string> Round(Decimal d, int decimals) {
  // Working on decimal text rather than on the binary value is what makes halves round as they
  // read: 2.675 is stored slightly below itself, but its 15 digits are 2.67500000000000, so two
  // decimals give 2.68.
  std::string s = std::move(d.digits);
  int point = d.point;
  if (point < 1) {
    // Adds leading zeros until one digit stands before the point, so the cut below can't fall in
    // front of the string. For 0.05 (point -1) two zeros go in, giving 005... with point 1.
    s.insert(0, static_cast<std::size_t>(1 - point), '0');
    point = 1;
  }
  const auto keep = static_cast<std::size_t>(point + decimals);
  if (s.size() < keep) s.append(keep - s.size(), '0');
  // The first dropped digit alone decides, since 5 or more there means at least half. It has to be
  // read before the resize removes it.
  const bool up = s.size() > keep && s[keep] >= '5';
  s.resize(keep);
  if (up) {
    std::size_t i = s.size();
    // Carries the round-up leftwards through the nines. 9.99 to one decimal keeps "99", which
    // turns into "00"; the carry then runs off the front, a '1' is inserted and the point moves to
    // 2, giving 10.0.
    while (i > 0) {
      --i;
      if (s[i] == '9') {
        s[i] = '0';
      } else {
        ++s[i];
        break;
      }
      if (i == 0) {
        s.insert(0, 1, '1');
        ++point;
      }
    }
  }
  std::string integer = s.substr(0, static_cast<std::size_t>(point));
  const auto first = integer.find_first_not_of('0');
  integer = first == std::string::npos ? "0" : integer.substr(first);
  return {integer, s.substr(static_cast<std::size_t>(point))};
}

// A comma goes in wherever the number of digits still to come is a multiple of three: 1234567 gets
// one before index 1 (six left) and index 4 (three left), giving 1,234,567. Expects digits only,
// without a sign.
std::string Group(const std::string& integer) {
  std::string out;
  const std::size_t n = integer.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += integer[i];
  }
  return out;
}

// Also true for empty strings, so a fraction with no digits doesn't count as non-zero.
bool AllZero(const std::string& a, const std::string& b) {
  auto zero = [](char c) { return c == '0'; };
  return std::all_of(a.begin(), a.end(), zero) && std::all_of(b.begin(), b.end(), zero);
}

// Shortest text that reads back as the same double, with the exponent letter in upper case: 1e+20
// becomes 1E+20. Negative zero loses its sign.
std::string PlainFloat(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  std::string text = fmt::format("{}", value);
  std::replace(text.begin(), text.end(), 'e', 'E');
  if (text == "-0") text = "0";
  return text;
}

// A number on its way to text: sign and decimal magnitude, or the plain text of a float that
// has no digits (NaN, infinities).
struct Number {
  bool negative = false;
  Decimal magnitude;
  bool isFloat = false;
  // The original value stays beside the digits because D, X and plain output work from it and not
  // from the 15-digit form. isFloat tells which of the two value fields is set.
  double floatValue = 0.0;
  std::int64_t intValue = 0;
};

std::optional<Number> NumberOf(std::int64_t value) {
  Number n;
  n.negative = value < 0;
  // Negates in unsigned arithmetic, which wraps by definition. Negating the smallest int64 as a
  // signed value would overflow; this way it yields 9223372036854775808.
  const std::uint64_t magnitude =
      n.negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  n.magnitude = DecimalOf(magnitude);
  n.intValue = value;
  return n;
}

// NaN and the infinities have no digits and give nullopt, so the caller has to keep the raw value
// to print them.
std::optional<Number> NumberOf(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  Number n;
  // signbit is also true for -0.0; the sign is dropped later, when the rounded digits turn out to
  // be all zero.
  n.negative = std::signbit(value);
  n.magnitude = DecimalOf(std::fabs(value));
  n.isFloat = true;
  n.floatValue = value;
  return n;
}

// Decides on the rounded digits and not on the original value, so -0.001 with two decimals prints
// 0.00 rather than -0.00. The body may already hold commas and a point, which is why the bare
// digits are passed as well.
std::string Signed(const Number& n, const std::string& integer, const std::string& fraction,
                   std::string body) {
  if (n.negative && !AllZero(integer, fraction)) return "-" + body;
  return body;
}

std::string FixedOrGrouped(const Number& n, int decimals, bool grouped) {
  auto [integer, fraction] = Round(n.magnitude, decimals);
  std::string body = grouped ? Group(integer) : integer;
  if (decimals > 0) body += "." + fraction;
  return Signed(n, integer, fraction, std::move(body));
}

// The whole-number digits (rounded half away from zero) for D and X; nullopt when a float does
// not fit 64 bits.
std::optional<std::pair<bool, std::uint64_t>> WholeMagnitude(const Number& n) {
  if (!n.isFloat) {
    const std::uint64_t m = n.negative ? 0 - static_cast<std::uint64_t>(n.intValue)
                                       : static_cast<std::uint64_t>(n.intValue);
    return std::make_pair(n.negative && m != 0, m);
  }
  const double rounded = std::round(std::fabs(n.floatValue));  // half away from zero
  // The limit is 2^64. Converting a double that large to uint64 is undefined behaviour, so the
  // check must come before the cast.
  if (rounded >= 18446744073709551616.0) return std::nullopt;
  const auto m = static_cast<std::uint64_t>(rounded);
  // A value such as -0.4 rounds to 0 and must not keep its minus sign.
  return std::make_pair(n.negative && m != 0, m);
}

// Only ever lengthens: text already at or above the width comes back whole, and a zero or negative
// width changes nothing.
std::string Padded(std::string digits, int width) {
  if (static_cast<int>(digits.size()) < width) {
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  }
  return digits;
}

// Reads a precision of at most two digits after the pattern's letter; nullopt when the rest is
// not a number.
std::optional<int> Precision(std::string_view rest, int fallback) {
  if (rest.empty()) return fallback;
  if (rest.size() > 2) return std::nullopt;
  int value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string Plain(const Number& n) {
  if (n.isFloat) return PlainFloat(n.floatValue);
  return std::to_string(n.intValue);
}

// Custom patterns of '0', '#', '.', ','.
std::string Custom(const Number& n, std::string_view pattern) {
  std::string prefix, inner;
  int minInteger = 0, minFraction = 0, maxFraction = 0;
  bool grouped = false, seenPoint = false, seenPlaceholder = false, seenZero = false;
  std::string pendingLiteral;  // literal text after the last placeholder seen so far
  auto literal = [&](std::string text) {
    if (!seenPlaceholder) {
      prefix += text;
    } else {
      pendingLiteral += text;
    }
  };
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '0' || c == '#') {
      seenPlaceholder = true;
      inner += pendingLiteral;
      pendingLiteral.clear();
      if (seenPoint) {
        ++maxFraction;
        // The last '0' after the point sets the minimum, so a '#' standing before it counts as
        // required too: ".0#0" needs three digits.
        if (c == '0') minFraction = maxFraction;
      } else {
        if (c == '0') seenZero = true;
        // From the first '0' on, each integer placeholder asks for a digit, '#' included. A '#'
        // before that adds nothing: "#0" needs one digit, "0#" two.
        if (seenZero) ++minInteger;
      }
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
      if (seenPlaceholder) {
        inner += pendingLiteral;
        pendingLiteral.clear();
      } else {
        seenPlaceholder = true;  // ".00": the number starts here
      }
    } else if (c == ',' && !seenPoint && seenPlaceholder) {
      grouped = true;
    } else if (c == '\'' || c == '"') {
      const auto end = pattern.find(c, i + 1);
      // Without a closing quote the literal runs to the end of the pattern.
      const auto stop = end == std::string_view::npos ? pattern.size() : end;
      literal(std::string(pattern.substr(i + 1, stop - i - 1)));
      i = stop;
    } else if (c == '\\' && i + 1 < pattern.size()) {
      literal(std::string(1, pattern[++i]));
    } else {
      literal(std::string(1, c));
    }
  }
  const std::string suffix = inner + pendingLiteral;
  if (!seenPlaceholder) return prefix;  // no number in the pattern: its literal text
  auto [integer, fraction] = Round(n.magnitude, maxFraction);
  const bool zero = AllZero(integer, fraction);
  // Round returned maxFraction digits; zeros beyond the required ones are trimmed. "0.0##" shows
  // 1.5 as 1.5 and 1.25 as 1.25.
  while (static_cast<int>(fraction.size()) > minFraction && fraction.back() == '0') {
    fraction.pop_back();
  }
  // Without a required integer digit a lone zero vanishes: "#.##" shows 0.5 as .5, and "#" shows 0
  // as empty text.
  if (integer == "0" && minInteger == 0) integer.clear();
  // Padding comes before grouping so that the added zeros get commas as well: "0,000" turns 5 into
  // 0005 and then 0,005.
  integer = Padded(integer, minInteger);
  std::string body = grouped ? Group(integer) : integer;
  if (!fraction.empty()) body += "." + fraction;
  std::string out = prefix + body + suffix;
  // The sign goes before the literal prefix: "$0" shows -5 as -$5.
  if (n.negative && !zero) out = "-" + out;
  return out;
}

// A letter followed by nothing or by digits only is a standard pattern; anything else goes to
// Custom. An unknown letter, a precision of three or more digits, or a D or X float outside 64
// bits falls back to the plain text.
std::string FormatNumberOf(std::optional<Number> n, double rawFloat, std::string_view pattern) {
  if (!n) return PlainFloat(rawFloat);  // NaN and infinities
  if (pattern.empty()) return Plain(*n);
  const char letter = pattern[0];
  const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
  if (isLetter) {
    const std::string_view rest = pattern.substr(1);
    const bool standard =
        std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (standard) {
      // -1 stands for "no precision given", to keep it apart from an explicit 0: N means two
      // decimals while N0 means none. For D and X it becomes a minimum width of 0.
      const auto precision = Precision(rest, -1);
      if (!precision) return Plain(*n);
      switch (letter) {
        case 'N':
        case 'n':
          return FixedOrGrouped(*n, *precision < 0 ? 2 : *precision, true);
        case 'F':
        case 'f':
          return FixedOrGrouped(*n, *precision < 0 ? 2 : *precision, false);
        case 'D':
        case 'd':
        case 'X':
        case 'x': {
          const auto whole = WholeMagnitude(*n);
          if (!whole) return Plain(*n);
          const int width = std::max(*precision, 0);
          if (letter == 'D' || letter == 'd') {
            return (whole->first ? "-" : "") + Padded(std::to_string(whole->second), width);
          }
          // Hexadecimal shows the two's complement of negative integers.
          std::uint64_t bits = whole->second;
          if (whole->first) bits = 0 - bits;
          return Padded(letter == 'X' ? fmt::format("{:X}", bits) : fmt::format("{:x}", bits),
                        width);
        }
        default:
          return Plain(*n);
      }
    }
  }
  return Custom(*n, pattern);
}

const char* const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
const char* const kDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

// Returns an empty view for other letters, which the caller then reads as a custom pattern. The
// quotes around T and Z make them literal text; no time zone conversion goes with the Z.
std::string_view StandardDatePattern(char c) {
  switch (c) {
    case 'd':
      return "MM/dd/yyyy";
    case 'D':
      return "dddd, dd MMMM yyyy";
    case 't':
      return "HH:mm";
    case 'T':
      return "HH:mm:ss";
    case 'g':
      return "MM/dd/yyyy HH:mm";
    case 'G':
      return "MM/dd/yyyy HH:mm:ss";
    case 's':
      return "yyyy-MM-dd'T'HH:mm:ss";
    case 'u':
      return "yyyy-MM-dd HH:mm:ss'Z'";
    default:
      return {};
  }
}

std::string Num(int value, std::size_t width) {
  return Padded(std::to_string(value), static_cast<int>(width));
}

// Rounds towards minus infinity, where C++ division rounds towards zero: -1 / 1000 gives -1 here,
// not 0. Times before 1970 rely on this, since it leaves a remainder from 0 to b - 1 for the
// positive divisors used here.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table directly.
int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::string FormatNumber(std::int64_t value, std::string_view pattern) {
  // The 0.0 is never printed, because an integer always yields a Number.
  return FormatNumberOf(NumberOf(value), 0.0, pattern);
}

std::string FormatNumber(double value, std::string_view pattern) {
  return FormatNumberOf(NumberOf(value), value, pattern);
}

std::string FormatValue(const Value& value, std::string_view pattern) {
  // Components of vectors, colours and the like get two decimals by default, so a Vector2 of 1 and
  // 2.5 reads (1.00, 2.50). Plain numbers keep the empty pattern and print in full.
  const std::string_view partPattern = pattern.empty() ? std::string_view("F2") : pattern;
  auto parts = [&](std::initializer_list<float> values) {
    std::string out = "(";
    bool first = true;
    for (float v : values) {
      if (!first) out += ", ";
      first = false;
      out += FormatNumber(static_cast<double>(v), partPattern);
    }
    return out + ")";
  };
  return std::visit(
      [&](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "";
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "True" : "False";
        } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double>) {
          return FormatNumber(v, pattern);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else if constexpr (std::is_same_v<T, Vector2>) {
          return parts({v.x, v.y});
        } else if constexpr (std::is_same_v<T, Vector3>) {
          return parts({v.x, v.y, v.z});
        } else if constexpr (std::is_same_v<T, Quaternion>) {
          return parts({v.x, v.y, v.z, v.w});
        } else if constexpr (std::is_same_v<T, Color>) {
          return parts({v.r, v.g, v.b, v.a});
        } else if constexpr (std::is_same_v<T, Rect>) {
          return parts({v.x, v.y, v.width, v.height});
        } else if constexpr (std::is_same_v<T, SceneObject*>) {
          // Null references print as empty text.
          return v != nullptr ? v->name() : "";
        } else if constexpr (std::is_same_v<T, Component*>) {
          return v != nullptr ? v->typeName() : "";
        } else if constexpr (std::is_same_v<T, ValueList>) {
          std::string out;
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) out += ", ";
            // Passes the caller's pattern on, not the F2 default, so numbers in a list print as
            // they would alone. Nested lists come out flat, without brackets.
            out += FormatValue(v[i], pattern);
          }
          return out;
        } else {
          return v != nullptr ? v->name() : "";
        }
      },
      value.data);
}

// Malformed input never fails: a lone '}', an unclosed '{' and a placeholder with a bad index or
// width are copied as they stand. "{0,6:F1}" with 2.25 formats to 2.3 and is padded to three
// spaces plus 2.3.
std::string FormatText(std::string_view format, const ValueList& args) {
  std::string out;
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c == '}') {
      out += '}';
      i += (i + 1 < format.size() && format[i + 1] == '}') ? 2 : 1;
      continue;
    }
    if (c != '{') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '{') {
      out += '{';
      i += 2;
      continue;
    }
    const auto close = format.find('}', i + 1);
    if (close == std::string_view::npos) {
      out += format.substr(i);
      break;
    }
    const std::string_view item = format.substr(i + 1, close - i - 1);
    const std::string_view literal = format.substr(i, close - i + 1);
    i = close + 1;
    // index[,width][:pattern]
    const auto colon = item.find(':');
    const std::string_view head = item.substr(0, colon);
    const std::string_view pattern =
        colon == std::string_view::npos ? std::string_view() : item.substr(colon + 1);
    const auto comma = head.find(',');
    const std::string_view indexText = head.substr(0, comma);
    auto number = [](std::string_view text, bool allowSign) -> std::optional<long> {
      while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      bool negative = false;
      if (allowSign && !text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
      }
      // At most six digits, so the sum below can't overflow a long and a width can't ask for more
      // than 999999 characters.
      if (text.empty() || text.size() > 6) return std::nullopt;
      long value = 0;
      for (char d : text) {
        if (d < '0' || d > '9') return std::nullopt;
        value = value * 10 + (d - '0');
      }
      return negative ? -value : value;
    };
    const auto index = number(indexText, false);
    std::optional<long> width = 0L;
    if (comma != std::string_view::npos) width = number(head.substr(comma + 1), true);
    // The index can't be negative, since its sign was not allowed above; only the upper bound
    // needs a check.
    if (!index || !width || *index >= static_cast<long>(args.size())) {
      out += literal;
      continue;
    }
    std::string text = FormatValue(args[static_cast<std::size_t>(*index)], pattern);
    // The size is in bytes, so a non-ASCII character counts more than once in UTF-8 text. A
    // positive width aligns right, a negative one left, and longer text is not cut.
    const auto w = static_cast<std::size_t>(std::labs(*width));
    if (text.size() < w) {
      const std::string pad(w - text.size(), ' ');
      text = *width > 0 ? pad + text : text + pad;
    }
    out += text;
  }
  return out;
}

std::int64_t DateTime::DayNumber() const {
  // Days from civil (proleptic Gregorian), counted from 1970-01-01.
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  // Counting years from March puts the leap day at the end of the year, so month offsets don't
  // depend on leap years. Each 400-year era has 146097 days. For 1970-01-01, y is 1969, era 4, yoe
  // 369 and doy 306, so doe is 135080; 4 * 146097 + 135080 - 719468 = 0.
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int DateTime::DayOfWeek() const {
  // 1970-01-01 was a Thursday.
  return static_cast<int>(((DayNumber() % 7) + 7 + 4) % 7);
}

// Counts the fields as they stand, without a time zone, so differences between two times ignore
// daylight saving changes. FromCivilMilliseconds is the inverse.
std::int64_t DateTime::CivilMilliseconds() const {
  return DayNumber() * kMsPerDay +
         ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
}

DateTime DateTime::FromCivilMilliseconds(std::int64_t ms) {
  // Floor division keeps the time of day non-negative: -1 ms is day -1 with 86399999 ms left,
  // which reads 1969-12-31 23:59:59.999.
  const std::int64_t days = FloorDiv(ms, kMsPerDay);
  std::int64_t rest = ms - days * kMsPerDay;
  DateTime t;
  // Civil from days.
  const std::int64_t z = days + 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. On the last day of an era, 146096, this is
  // (146096 - 100 + 4 - 1) / 365 = 399, not an impossible year 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts from March, so 0 to 9 are March to December, and 10 and 11 are January and February,
  // which belong to the next calendar year.
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  t.millisecond = static_cast<int>(rest % 1000);
  rest /= 1000;
  t.second = static_cast<int>(rest % 60);
  rest /= 60;
  t.minute = static_cast<int>(rest % 60);
  t.hour = static_cast<int>(rest / 60);
  return t;
}

bool DateTime::valid() const {
  // The month range is tested before DaysInMonth, whose table lookup relies on it.
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
         minute <= 59 && second >= 0 && second <= 59 && millisecond >= 0 && millisecond <= 999;
}

DateTime LocalDateTime(std::chrono::system_clock::time_point point) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(point.time_since_epoch()).count();
  // Floored so that the milliseconds left over at the end stay within 0 to 999: -1 ms is second -1
  // plus 999 ms.
  const std::int64_t seconds = FloorDiv(ms, 1000);
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  DateTime out;
  if (localtime_r(&t, &tm) == nullptr) {
    // Outside what the C library can break down: fall back to the UTC calendar.
    return DateTime::FromCivilMilliseconds(ms);
  }
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = std::min(tm.tm_sec, 59);  // a leap second reads as :59
  out.millisecond = static_cast<int>(ms - seconds * 1000);
  return out;
}

std::optional<std::chrono::system_clock::time_point> FromLocalDateTime(const DateTime& local) {
  std::tm tm{};
  tm.tm_year = local.year - 1900;
  tm.tm_mon = local.month - 1;
  tm.tm_mday = local.day;
  tm.tm_hour = local.hour;
  tm.tm_min = local.minute;
  tm.tm_sec = local.second;
  // Lets mktime work out whether daylight saving time applies at that date.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) {
    // -1 is also one second before the epoch; check by converting back.
    std::tm back{};
    const std::time_t minusOne = -1;
    // Compares with the caller's fields and not with tm, which mktime may have rewritten.
    if (localtime_r(&minusOne, &back) == nullptr || back.tm_year != local.year - 1900 ||
        back.tm_mon != local.month - 1 || back.tm_mday != local.day || back.tm_hour != local.hour ||
        back.tm_min != local.minute || back.tm_sec != local.second) {
      return std::nullopt;
    }
  }
  return std::chrono::system_clock::time_point(std::chrono::seconds(t)) +
         std::chrono::milliseconds(local.millisecond);
}

// The month must be 1 to 12 and the date a real one, since both name tables are indexed without a
// check. Runs of one letter choose the form: for 5 March, "d" within a longer pattern gives 5,
// "dd" 05 and "MMM" Mar.
std::string FormatDateTime(const DateTime& time, std::string_view pattern) {
  if (pattern.empty()) pattern = "G";
  if (pattern.size() == 1) {
    const std::string_view standard = StandardDatePattern(pattern[0]);
    if (!standard.empty()) pattern = standard;
  }
  // A leading '%' lets one letter be used as a custom pattern: "%d" prints just the day, while "d"
  // is the short date. It has to follow the standard lookup, or the bare letter would be expanded.
  if (pattern.size() == 2 && pattern[0] == '%') pattern.remove_prefix(1);
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    std::size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    switch (c) {
      case 'y': {
        if (run == 1) {
          out += std::to_string(time.year % 100);
        } else if (run == 2) {
          out += Num(time.year % 100, 2);
        } else {
          // Three or more letters print the whole year, zero-padded to at least the run length.
          out += Num(time.year, run);
        }
        break;
      }
      case 'M':
        if (run >= 4) {
          out += kMonthNames[time.month - 1];
        } else if (run == 3) {
          out += std::string(kMonthNames[time.month - 1]).substr(0, 3);
        } else {
          out += Num(time.month, run);
        }
        break;
      case 'd':
        if (run >= 4) {
          out += kDayNames[time.DayOfWeek()];
        } else if (run == 3) {
          out += std::string(kDayNames[time.DayOfWeek()]).substr(0, 3);
        } else {
          out += Num(time.day, run);
        }
        break;
      case 'H':
        out += Num(time.hour, std::min<std::size_t>(run, 2));
        break;
      case 'h': {
        // Hours 0 and 12 both show as 12; 13 shows as 1.
        const int h12 = time.hour % 12 == 0 ? 12 : time.hour % 12;
        out += Num(h12, std::min<std::size_t>(run, 2));
        break;
      }
      case 'm':
        out += Num(time.minute, std::min<std::size_t>(run, 2));
        break;
      case 's':
        out += Num(time.second, std::min<std::size_t>(run, 2));
        break;
      case 'f': {
        std::string ms = Num(time.millisecond, 3);
        // Cuts rather than rounds, and pads with zeros past three digits: 45 ms is "045", so "f"
        // gives 0, "ff" 04 and "ffff" 0450.
        if (run < 3) {
          ms.resize(run);
        } else {
          ms.append(run - 3, '0');
        }
        out += ms;
        break;
      }
      case 't': {
        const char* marker = time.hour < 12 ? "AM" : "PM";
        out += run == 1 ? std::string(1, marker[0]) : std::string(marker);
        break;
      }
      case '\'':
      case '"': {
        const auto end = pattern.find(c, i + 1);
        const auto stop = end == std::string_view::npos ? pattern.size() : end;
        out += pattern.substr(i + 1, stop - i - 1);
        // Quotes and backslashes move i themselves and skip the run step below, which would count
        // repeated quote characters as one unit. i may pass the end here, which simply ends the
        // loop.
        i = stop + 1;
        continue;
      }
      case '\\':
        if (i + 1 < pattern.size()) out += pattern[i + 1];
        i += 2;
        continue;
      default:
        out += c;
        ++i;
        continue;
    }
    i += run;
  }
  return out;
}

std::optional<DateTime> ParseDateTime(std::string_view text) {
  // yyyy-MM-dd HH:mm:ss
  static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == 'd') {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
    } else if (text[i] != kShape[i]) {
      return std::nullopt;
    }
  }
  // Needs no checks of its own, because the loop above has already proved that these positions
  // hold digits.
  auto field = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  DateTime t;
  t.year = field(0, 4);
  t.month = field(5, 2);
  t.day = field(8, 2);
  t.hour = field(11, 2);
  t.minute = field(14, 2);
  t.second = field(17, 2);
  // The shape alone would let through dates such as 2023-02-29 or an hour of 24.
  if (!t.valid()) return std::nullopt;
  return t;
}

}  // namespace engine
