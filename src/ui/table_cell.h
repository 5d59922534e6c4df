#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/meta/value.h"

// Element 1 of a table that a script hands to a number tween. The tween reads its start value
// from the element once, when it starts, and writes the current value into it on every step, so
// the script sees the number change and reads it when it likes.
//
// The binding layer fills both functions from the Lua table: `read` returns element 1 as it is
// (a number, a string, or an empty Value for nil), `write` stores a Lua number into element 1.
// A cell with either function empty stands for a missing table.
struct TableCell {
  std::function<engine::Value()> read;
  std::function<void(double)> write;

  explicit operator bool() const { return read && write; }

  // Element 1 as a script prints it ("10", "2.5", "abc"); throws std::invalid_argument when the
  // element is nil or is not a number or a string.
  std::string ReadText() const;
  // Element 1 as text, parsed by ParseInt / ParseFloat; throws std::invalid_argument when it does
  // not parse, which makes the tween that reads it fail when it starts.
  int ReadInt() const;
  float ReadFloat() const;
  void Write(double value) const { write(value); }

  // The parsers of the number tweens, shared with their text cells. Each throws
  // std::invalid_argument, naming the text, when the text is not of its form.
  // A whole number in the 32-bit range, with optional blanks around it and an optional sign.
  static int ParseInt(std::string_view text);
  // A decimal number (optional sign, decimals and exponent) with optional blanks around it.
  static float ParseFloat(std::string_view text);
  // Digits and "," group separators only, starting with a digit (no sign, blanks or decimals),
  // in the 32-bit range: "1,000" and "2500" read as 1000 and 2500.
  static int ParseGroupedInt(std::string_view text);
};
