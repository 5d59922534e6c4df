/*
 * Checks a fixed-size queue first on one thread, for its full and empty edges, and then between a
 * pushing and a popping thread, each yielding whenever the queue turns it away.
 */
#include "platform/audio/spsc_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace engine {
namespace {

TEST(SpscRing, RefusesWhenFullAndCountsWhatWasTaken) {
  SpscRing<int, 4> ring;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ring.TryPush(i));
  EXPECT_FALSE(ring.TryPush(99));
  int out = -1;
  EXPECT_TRUE(ring.TryPop(out));
  EXPECT_EQ(out, 0);
  EXPECT_EQ(ring.popped(), 1u);
  // The pop freed one of the four slots, so 4 now fits, behind 1, 2 and 3.
  EXPECT_TRUE(ring.TryPush(4));
  for (int expected = 1; expected <= 4; ++expected) {
    ASSERT_TRUE(ring.TryPop(out));
    EXPECT_EQ(out, expected);
  }
  EXPECT_FALSE(ring.TryPop(out));
  EXPECT_EQ(ring.pushed(), ring.popped());
}

// One producer and one consumer thread: every value arrives once, in order.
TEST(SpscRing, CarriesValuesBetweenTwoThreadsInOrder) {
  // `check` is seven times `value`, so an item read half written would show as a mismatch.
  struct Item {
    std::uint64_t value;
    std::uint64_t check;
  };
  SpscRing<Item, 64> ring;
  constexpr std::uint64_t kCount = 200000;
  std::thread producer([&ring] {
    for (std::uint64_t i = 1; i <= kCount; ++i) {
      while (!ring.TryPush(Item{i, i * 7})) std::this_thread::yield();
    }
  });
  std::uint64_t next = 1;
  bool ordered = true;
  while (next <= kCount) {
    Item item{};
    if (!ring.TryPop(item)) {
      std::this_thread::yield();
      continue;
    }
    // Once false it stays false, and the loop still drains the queue so the producer can finish.
    ordered = ordered && item.value == next && item.check == next * 7;
    ++next;
  }
  producer.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(ring.popped(), kCount);
}

}  // namespace
}  // namespace engine
