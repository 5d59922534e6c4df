#include "table/game_random.h"

namespace MyGame {

int GameRandom::NextInt(int n) {
  const std::uint32_t next = static_cast<std::uint32_t>(randseed) * 1103515245u + 12345u;
  randseed = static_cast<std::int32_t>(next);
  std::int32_t v = static_cast<std::int32_t>((next << 16) | (next >> 16));
  // Negating the smallest value wraps back to itself; done on unsigned to stay defined.
  if (v < 0) v = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v));
  if (n <= 0) return 0;
  return v % n;
}

}  // namespace MyGame
