#pragma once

#include <cstdint>

// One displayed digit of the big-win counter (see SuperWinNumber).
struct NumberBit {
  std::int32_t value = 0;  // 0 to 9

  // The next digit, wrapping from 9 to 0.
  void Tick() { value = value >= 9 ? 0 : value + 1; }
};
