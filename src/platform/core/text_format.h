#pragma once

// Text forms of numbers and local dates for the texts the game shows and logs: counters
// ("{0:N0}"), clocks ("{0:D2}:{1:D2}:{2:D2}"), time stamps ("yyyy/MM/dd HH:mm:ss").
//
// Number patterns (FormatNumber), one letter with an optional precision, either case:
//   N<k>  digits grouped by "," in threes, k decimals (2 when k is missing)     1234.5 N0 ->
//   "1,235" F<k>  no grouping, k decimals (2 when missing)                             1.5 F2 ->
//   "1.50" D<k>  whole number zero-padded to k digits, "-" before the digits          -5 D2 ->
//   "-05" X<k>  whole number in upper-case hexadecimal (x: lower case), padded to k G, "" the plain
//   form: integers in decimal, floats in their shortest round-trip form
//         ("0.1", "2", "1E+20"), "NaN", "Infinity", "-Infinity"
// Custom patterns made of '0' (digit, always shown), '#' (digit, shown when significant), '.'
// (decimal point) and ',' (grouping when it stands among the integer placeholders), e.g. "0",
// "0.00", "#,##0", "#.##". Text before the first placeholder and after the last one is kept
// as it stands ('...' and "..." quote literals, '\' escapes one character); literal text between
// placeholders is put after the number. '%' and exponent forms have no special meaning here:
// they are literal text.
// A letter other than N, F, D, X, G followed only by digits (e.g. "C2", "E3", "P") is not a
// supported standard pattern: the value comes out in its plain (G) form.
//
// Rounding is half away from zero at the last shown decimal (2.5 -> "3", -2.5 -> "-3"). A float
// is first taken to 15 significant digits, so 1.005 F2 gives "1.01", as a reader of the decimal
// text expects. A value that rounds to zero is shown without a minus sign. With D and X a float
// is first rounded to a whole number in the same way; NaN and infinities keep their plain form
// under every pattern.
//
// Composite formats (FormatText): literal text with items "{index[,width][:pattern]}"; "{{" and
// "}}" stand for single braces. A positive width right-aligns the item in that many characters, a
// negative one left-aligns it. An item that is malformed or names a missing argument is kept as
// literal text, so a wrong format shows itself instead of stopping the caller.
//
// Date patterns (FormatDateTime), on a broken-down local date:
//   yyyy year, 4 digits; yy last two digits; y last two digits without padding
//   MM month 01-12; M 1-12; MMM "Jan"; MMMM "January"
//   dd day 01-31; d 1-31; ddd "Mon"; dddd "Monday"
//   HH hour 00-23; H 0-23; hh hour 01-12; h 1-12
//   mm, m minutes; ss, s seconds; f, ff, fff tenths, hundredths, milliseconds (truncated)
//   tt "AM"/"PM"; t "A"/"P"
// Runs longer than listed take the longest form (e.g. "yyyyy" is the year padded to 5 digits,
// "ffff" is milliseconds followed by zeros). Any other character is literal; '...' and "..."
// quote literal text and '\' escapes one character; "%x" is the one-letter custom pattern x.
// A pattern of exactly one character is a standard form (invariant, 24-hour clock):
//   "d" MM/dd/yyyy   "D" dddd, dd MMMM yyyy   "t" HH:mm   "T" HH:mm:ss   "g" MM/dd/yyyy HH:mm
//   "G" MM/dd/yyyy HH:mm:ss   "s" yyyy-MM-ddTHH:mm:ss   "u" yyyy-MM-dd HH:mm:ssZ
// and the empty pattern is "G". Any other single character is taken as a custom pattern.
//
// Local time goes through the C library (localtime_r, mktime), so the TZ environment applies.
// All functions are pure apart from reading the time zone, and may run on any thread.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/meta/value.h"

namespace engine {

std::string FormatNumber(std::int64_t value, std::string_view pattern);
std::string FormatNumber(double value, std::string_view pattern);
// A value with an item pattern: numbers as above, bool "True"/"False", none "", texts as they
// are (the pattern is ignored), vectors, colours, quaternions and rects as "(a, b, ...)" with each
// part formatted by the pattern ("F2" when it is empty), objects by name, components by type
// name, assets by name (null references ""), lists as their items joined by ", ".
std::string FormatValue(const Value& value, std::string_view pattern);

std::string FormatText(std::string_view format, const ValueList& args);

namespace text_format_detail {
template <class T>
Value ToValue(const T& v) {
  if constexpr (std::is_same_v<T, Value>) {
    return v;
  } else if constexpr (std::is_same_v<T, bool>) {
    return Value(v);
  } else if constexpr (std::is_integral_v<T>) {
    return Value(static_cast<std::int64_t>(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    return Value(static_cast<double>(v));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return Value(std::string(std::string_view(v)));
  } else {
    return Value(v);
  }
}
}  // namespace text_format_detail

// FormatText with typed arguments: integers, floats, bools, texts and Values.
// Unsigned values above the 64-bit signed range are not representable and wrap.
template <class... A>
std::string FormatTextOf(std::string_view format, const A&... args) {
  return FormatText(format, ValueList{text_format_detail::ToValue(args)...});
}

// A calendar date and wall-clock time, without a time zone.
struct DateTime {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  // Days from 1970-01-01 to this date in the proleptic Gregorian calendar (negative before it).
  std::int64_t DayNumber() const;
  // 0 = Sunday ... 6 = Saturday.
  int DayOfWeek() const;
  // Milliseconds from 1970-01-01 00:00:00.000 to this date and time, read as the same calendar.
  std::int64_t CivilMilliseconds() const;
  // The date and time `ms` milliseconds after 1970-01-01 00:00:00.000 on the same calendar.
  static DateTime FromCivilMilliseconds(std::int64_t ms);
  // Whether the fields name a real date (year 1-9999) and time.
  bool valid() const;

  bool operator==(const DateTime&) const = default;
};

// The local date and time of a point in time (localtime_r, so TZ applies).
DateTime LocalDateTime(std::chrono::system_clock::time_point point);
// The point in time of a local date and time (mktime, the C library resolves daylight saving);
// nullopt when the C library cannot represent it.
std::optional<std::chrono::system_clock::time_point> FromLocalDateTime(const DateTime& local);

std::string FormatDateTime(const DateTime& time, std::string_view pattern);

// Reads exactly "yyyy-MM-dd HH:mm:ss" (four-digit year, two digits for every other field, one
// blank, nothing before or after); nullopt for anything else, including impossible dates such
// as 2023-02-29 or 24:00:00.
std::optional<DateTime> ParseDateTime(std::string_view text);

}  // namespace engine
