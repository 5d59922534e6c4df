#pragma once

#include <cstdint>
#include <vector>

// One segment of the big-win counter's curve (see SuperWinNumber): the values and the times
// from the roll's start at which it begins and ends, its average speed, and which digits it
// fakes.
struct SegmentData {
  std::int32_t Id = 0;  // position of the segment, from 0
  float Sa = 0.0f;      // value at the segment's start
  float Sb = 0.0f;      // value at its end
  float Ta = 0.0f;      // time from the roll's start at the segment's start
  float Tb = 0.0f;      // and at its end
  float V = 0.0f;       // average speed, (Sb - Sa) / segment duration
  // One flag per decimal digit position of Sb (index 0 = units): true when that digit changes
  // too fast to be shown and spins freely during this segment.
  std::vector<bool> fake;
};
