#pragma once

#include <cstdint>

namespace MyGame {

// The game's own seeded random sequence, the same on every device for the same seed (the
// scripts replay draws from a seed the server hands out). Class-wide state, main thread only.
//
// NextInt(n), all arithmetic on 32 bits with wrap-around:
//   1. randseed = randseed * 1103515245 + 12345;
//   2. v = randseed with its two 16-bit halves swapped, read as a signed number;
//   3. a negative v is negated (-2147483648 stays as it is);
//   4. the answer is v % n with the sign of v: 0 to n - 1 for positive n, except for that
//      one value of step 3.
// After SetSeed(0), three NextInt(100) answer 20, 24 and 8.
//
// n of 0 or less has no meaningful remainder: the seed still advances and the answer is 0.
class GameRandom {
 public:
  GameRandom() = delete;

  static inline std::int32_t randseed = 0;

  static void SetSeed(int seed) { randseed = seed; }
  static int NextInt(int n);
};

}  // namespace MyGame
