#pragma once

// The socket manager's queue of events: written by the network thread, emptied by the main
// thread once a frame. Every member may be called from any thread; the lock is held only while
// an event is appended or the queue is swapped out.

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/framework/byte_buffer.h"

// Event codes handed to the scripts.
inline constexpr int kSocketConnected = 101;
inline constexpr int kSocketError = 102;
inline constexpr int kSocketDisconnected = 103;
inline constexpr int kSocketMessage = 104;

struct SocketEvent {
  int code = 0;
  std::shared_ptr<engine::ByteBuffer> data;
  // Why a connection ended, for the main thread's log line; empty for the other events.
  std::string reason;
};

class SocketEventQueue {
 public:
  void Add(SocketEvent event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  // Everything queued so far, oldest first.
  std::deque<SocketEvent> TakeAll() {
    std::deque<SocketEvent> out;
    std::lock_guard lock(mutex_);
    out.swap(events_);
    return out;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<SocketEvent> events_;
};
