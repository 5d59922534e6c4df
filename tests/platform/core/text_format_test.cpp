/*
 * Checks the pattern-driven formatting of integers, floating-point numbers, dates and composite
 * texts, then the strict date parser and the conversions between calendar dates, day numbers and
 * the system clock. Most of the tests are tables of input and expected text run by one loop, which
 * prints the failing input or pattern so that a broken row can be found. The local time test sets
 * its own time zone, so its results do not depend on the machine.
 */
#include "platform/core/text_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "support/scoped_time_zone.h"

namespace engine {
namespace {

struct IntCase {
  std::int64_t value;
  const char* pattern;
  const char* expected;
};

TEST(TextFormatTest, IntegerPatterns) {
  // N groups digits by thousands and has two decimals unless told otherwise. D pads the digits and
  // not the sign, so -5 with D2 is -05. A lone # prints nothing for zero, while 0 forces a digit.
  // Quotes or a backslash turn # into literal text. The smallest 64-bit value is included because
  // its magnitude does not fit the signed type, so simply negating it would overflow.
  const IntCase cases[] = {
      {1234567, "N0", "1,234,567"},
      {-1234567, "N0", "-1,234,567"},
      {999, "N0", "999"},
      {1000, "N0", "1,000"},
      {0, "N0", "0"},
      {1234, "N2", "1,234.00"},
      {1234, "N", "1,234.00"},
      {5, "D2", "05"},
      {-5, "D2", "-05"},
      {123, "D2", "123"},
      {7, "D", "7"},
      {42, "F2", "42.00"},
      {42, "0", "42"},
      {42, "0.00", "42.00"},
      {1234567, "#,##0", "1,234,567"},
      {0, "#,##0", "0"},
      {0, "#", ""},
      {7, "000", "007"},
      {255, "X", "FF"},
      {255, "x4", "00ff"},
      {-1, "X", "FFFFFFFFFFFFFFFF"},
      {42, "", "42"},
      {42, "G", "42"},
      {std::numeric_limits<std::int64_t>::min(), "N0", "-9,223,372,036,854,775,808"},
      {std::numeric_limits<std::int64_t>::min(), "D", "-9223372036854775808"},
      {1500, "$#,##0 coins", "$1,500 coins"},
      {12, "'#'0", "#12"},
      {12, "\\#0", "#12"},
      {5, "C2", "5"},     // unsupported standard letter: plain form
      {5, "N123", "5"},   // precision beyond two digits: plain form
      {5, "abc", "abc"},  // no placeholder: the literal text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatNumber(c.value, c.pattern), c.expected)
        << c.value << " with \"" << c.pattern << "\"";
  }
}

struct FloatCase {
  double value;
  const char* pattern;
  const char* expected;
};

TEST(TextFormatTest, FloatPatterns) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The double nearest 1.005 lies
  // slightly below it, yet 1.01 is expected, so rounding has to follow the decimal digits as
  // written. A result that rounds to zero loses its sign, as -0.4 does. D rounds to a whole number
  // before padding: 4.6 becomes 5, then 05. NaN and infinities ignore the pattern.
  const FloatCase cases[] = {
      {2.5, "N0", "3"},
      {-2.5, "N0", "-3"},
      {1.5, "N0", "2"},
      {0.49, "N0", "0"},
      {-0.4, "N0", "0"},
      {1234567.891, "N2", "1,234,567.89"},
      {999.995, "N2", "1,000.00"},
      {9.5, "N0", "10"},
      {1.005, "F2", "1.01"},
      {3.14159, "F2", "3.14"},
      {3.14159, "F0", "3"},
      {0.125, "F2", "0.13"},
      {1e-7, "F2", "0.00"},
      {2.5, "0", "3"},
      {12.3456, "0.00", "12.35"},
      {12.3, "0.##", "12.3"},
      {12.0, "0.##", "12"},
      {0.5, "#.##", ".5"},
      {1234.5, "#,##0", "1,235"},
      {1234.5, "#,##0.00", "1,234.50"},
      {4.6, "D2", "05"},
      {-4.6, "D2", "-05"},
      {0.1, "", "0.1"},
      {2.0, "", "2"},
      {-0.0, "", "0"},
      {1e20, "G", "1E+20"},
      {nan, "N2", "NaN"},
      {inf, "F2", "Infinity"},
      {-inf, "", "-Infinity"},
      {1e30, "D2", "1E+30"},  // no whole number in 64 bits: plain form
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatNumber(c.value, c.pattern), c.expected)
        << c.value << " with \"" << c.pattern << "\"";
  }
}

TEST(TextFormatTest, CompositeFormats) {
  EXPECT_EQ(FormatTextOf("{0:D2}:{1:D2}:{2:D2}", 5, 7, 9), "05:07:09");
  EXPECT_EQ(FormatTextOf("{0:N0}", 1234567LL), "1,234,567");
  EXPECT_EQ(FormatTextOf("V{0}.{1}", "1.0.3", 12), "V1.0.3.12");
  EXPECT_EQ(FormatTextOf("{0}%", 42.5f), "42.5%");
  EXPECT_EQ(FormatTextOf("{1}-{0}-{1}", "a", "b"), "b-a-b");
  EXPECT_EQ(FormatTextOf("[{0:D}] {1}", 3, true), "[3] True");
  // Doubled braces stand for literal ones: {{ gives {, {0} gives 1 and }} gives }.
  EXPECT_EQ(FormatTextOf("{{{0}}}", 1), "{1}");
  // The number after the comma is a minimum width; positive aligns right, negative aligns left.
  EXPECT_EQ(FormatTextOf("[{0,4}|{0,-4}]", 7), "[   7|7   ]");
  // The F1 pattern applies to each component of the vector. The empty Value prints as nothing,
  // which leaves the trailing blank.
  EXPECT_EQ(FormatText("{0:F1} {1}", ValueList{Value(Vector3{1, 2, 3}), Value()}),
            "(1.0, 2.0, 3.0) ");
  // The inner list is wrapped in a Value, so it is one argument for {0} and not two; its elements
  // are joined with a comma and a blank.
  EXPECT_EQ(FormatText("{0}", ValueList{Value(ValueList{1, 2})}), "1, 2");
}

TEST(TextFormatTest, MalformedItemsStayLiteral) {
  const struct {
    const char* format;
    const char* expected;
  } cases[] = {
      {"{1}", "{1}"},           // missing argument
      {"{x}", "{x}"},           // not an index
      {"{0", "{0"},             // unclosed
      {"a}b", "a}b"},           // lone closing brace
      {"{0,x}", "{0,x}"},       // bad width
      {"{}", "{}"},             // empty item
      {"{0:N0} {2}", "5 {2}"},  // the good items still format
  };
  for (const auto& c : cases) {
    // The single argument 5 makes index 0 valid and indexes 1 and 2 out of range. A bad item is
    // copied through unchanged instead of raising an error.
    EXPECT_EQ(FormatText(c.format, ValueList{5}), c.expected) << c.format;
  }
}

TEST(TextFormatTest, DatePatterns) {
  // Month, day, minute and second have one digit, so padded and unpadded patterns give different
  // text. The 42 milliseconds show that fractions are cut, not rounded: .042, .04 and 0.
  const DateTime t{2024, 3, 7, 14, 5, 9, 42};
  const DateTime midnight{2001, 12, 31, 0, 0, 0, 0};
  // A pattern of a single known letter names a whole preset format, so "d" prints the full date;
  // the percent sign in "%d" makes it the plain day field, 7. In longer patterns the number of
  // repeated letters selects the width or the name form, and characters that are not fields, such
  // as 年, pass through.
  const struct {
    const DateTime* time;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {&t, "yyyy/MM/dd HH:mm:ss", "2024/03/07 14:05:09"},
      {&t, "yyyy-MM-dd HH:mm:ss", "2024-03-07 14:05:09"},
      {&t, "HH:mm", "14:05"},
      {&t, "yyyy", "2024"},
      {&t, "yy M d H m s", "24 3 7 14 5 9"},
      {&t, "hh:mm tt", "02:05 PM"},
      {&t, "h t", "2 P"},
      {&midnight, "hh tt", "12 AM"},
      {&t, "HH:mm:ss.fff", "14:05:09.042"},
      {&t, "ss.ff f", "09.04 0"},
      {&t, "ddd, dd MMM yyyy", "Thu, 07 Mar 2024"},
      {&t, "dddd MMMM", "Thursday March"},
      {&t, "'yyyy' yyyy", "yyyy 2024"},
      {&t, "\\H H", "H 14"},
      {&t, "yyyy年MM月dd日", "2024年03月07日"},
      {&t, "T", "14:05:09"},
      {&t, "d", "03/07/2024"},
      {&t, "%d", "7"},
      {&t, "", "03/07/2024 14:05:09"},
      {&t, "s", "2024-03-07T14:05:09"},
      {&t, "Q", "Q"},  // unknown one-letter: a custom pattern of literal text
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDateTime(*c.time, c.pattern), c.expected) << c.pattern;
  }
}

TEST(TextFormatTest, StrictParser) {
  const auto parsed = ParseDateTime("2024-02-29 23:59:58");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, (DateTime{2024, 2, 29, 23, 59, 58, 0}));
  // The parser accepts one fixed-width layout with nothing before or after it, and checks that the
  // date exists in the calendar.
  const char* bad[] = {
      "",
      "2023-02-29 10:00:00",   // not a leap year
      "2024-13-01 10:00:00",   // month
      "2024-01-01 24:00:00",   // hour
      "2024-01-01 10:60:00",   // minute
      "2024-1-01 10:00:00",    // short field
      "2024-01-01T10:00:00",   // separator
      " 2024-01-01 10:00:00",  // leading blank
      "2024-01-01 10:00:00 ",  // trailing blank
      "2024-01-01 10:00",      // missing seconds
      "0000-01-01 00:00:00",   // year 0
      "abcd-01-01 00:00:00",
  };
  for (const char* text : bad) EXPECT_FALSE(ParseDateTime(text).has_value()) << text;
}

TEST(TextFormatTest, CivilArithmetic) {
  EXPECT_EQ((DateTime{1970, 1, 1}).DayNumber(), 0);
  EXPECT_EQ((DateTime{1969, 12, 31}).DayNumber(), -1);
  // Thirty years of 365 days plus 7 leap days make 10957; January and February 2000 add 31 + 29,
  // giving 11017.
  EXPECT_EQ((DateTime{2000, 3, 1}).DayNumber(), 11017);
  // Days of the week count from Sunday as 0, so Thursday is 4.
  EXPECT_EQ((DateTime{1970, 1, 1}).DayOfWeek(), 4);
  EXPECT_EQ((DateTime{2024, 3, 7}).DayOfWeek(), 4);
  const DateTime t{2024, 2, 29, 23, 59, 59, 999};
  EXPECT_EQ(DateTime::FromCivilMilliseconds(t.CivilMilliseconds()), t);
  // One more millisecond carries through each field, from the last instant of a leap day into
  // March.
  EXPECT_EQ(DateTime::FromCivilMilliseconds(t.CivilMilliseconds() + 1),
            (DateTime{2024, 3, 1, 0, 0, 0, 0}));
  // Negative values must round down to the previous day; division that truncates toward zero would
  // land on January 1.
  EXPECT_EQ(DateTime::FromCivilMilliseconds(-1), (DateTime{1969, 12, 31, 23, 59, 59, 999}));
}

using engine::testing::ScopedTimeZone;

TEST(TextFormatTest, LocalTimeFollowsTimeZone) {
  const auto epoch = std::chrono::system_clock::time_point{};
  {
    // The inner block ends this zone's scope before the next zone is set.
    ScopedTimeZone zone("UTC0");
    EXPECT_EQ(LocalDateTime(epoch), (DateTime{1970, 1, 1, 0, 0, 0, 0}));
  }
  {
    ScopedTimeZone zone("EST5");  // five hours behind UTC, no daylight saving
    EXPECT_EQ(LocalDateTime(epoch), (DateTime{1969, 12, 31, 19, 0, 0, 0}));
    const auto back = FromLocalDateTime(DateTime{1969, 12, 31, 19, 0, 0, 0});
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, epoch);
    // One second before the epoch is a valid answer of mktime, not its error value.
    const auto minusOne = FromLocalDateTime(DateTime{1969, 12, 31, 18, 59, 59, 0});
    ASSERT_TRUE(minusOne.has_value());
    EXPECT_EQ(*minusOne, epoch - std::chrono::seconds(1));
  }
}

}  // namespace
}  // namespace engine
