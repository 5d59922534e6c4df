#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace engine {

// A bounded queue between exactly one producer thread and one consumer thread, lock-free and
// wait-free on both sides: a push into a full ring and a pop from an empty one return false at
// once. Elements are trivially copyable values; the ring never allocates after construction.
//
// The indices only grow (64 bits never wrap in practice), so `popped()` is the number of
// elements the consumer has taken so far: the producer can tell when an element it pushed as
// number k has been taken (popped() > k).
template <class T, std::size_t Capacity>
class SpscRing {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "a power of two");

 public:
  // Producer side.
  bool TryPush(const T& value) {
    const std::uint64_t head = head_.load(std::memory_order_relaxed);
    if (head - tailCache_ >= Capacity) {
      tailCache_ = tail_.load(std::memory_order_acquire);
      if (head - tailCache_ >= Capacity) return false;
    }
    slots_[head & (Capacity - 1)] = value;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }
  // Elements pushed so far (producer side).
  std::uint64_t pushed() const { return head_.load(std::memory_order_relaxed); }

  // Consumer side.
  bool TryPop(T& out) {
    const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == headCache_) {
      headCache_ = head_.load(std::memory_order_acquire);
      if (tail == headCache_) return false;
    }
    out = slots_[tail & (Capacity - 1)];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Elements taken by the consumer so far; safe from either side.
  std::uint64_t popped() const { return tail_.load(std::memory_order_acquire); }
  static constexpr std::size_t capacity() { return Capacity; }

 private:
  // Producer and consumer indices on their own cache lines, so the two threads do not share
  // one line for every push and pop.
  alignas(64) std::atomic<std::uint64_t> head_{0};
  std::uint64_t tailCache_ = 0;  // producer's last view of tail_
  alignas(64) std::atomic<std::uint64_t> tail_{0};
  std::uint64_t headCache_ = 0;  // consumer's last view of head_
  alignas(64) std::array<T, Capacity> slots_{};
};

}  // namespace engine
