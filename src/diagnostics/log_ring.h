#pragma once

// The console's recorded entries: a ring of the last `capacity` log messages, oldest first.
// When it is full a new entry drops the oldest, so a chatty game never grows it without end.
// Every member may be called from any thread (log lines can come from worker threads).

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/log_entry.h"

class LogRing {
 public:
  explicit LogRing(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

  void Add(LogEntry entry) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= capacity_) {
      entries_.pop_front();
      ++dropped_;
    }
    entries_.push_back(std::move(entry));
    ++revision_;
  }
  // Lowers or raises the bound; lowering it drops the oldest entries now.
  void SetCapacity(std::size_t capacity) {
    std::lock_guard lock(mutex_);
    capacity_ = capacity < 1 ? 1 : capacity;
    while (entries_.size() > capacity_) {
      entries_.pop_front();
      ++dropped_;
    }
    ++revision_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    ++revision_;
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }
  std::size_t capacity() const {
    std::lock_guard lock(mutex_);
    return capacity_;
  }
  // Entries dropped for the bound since the ring was made.
  std::size_t dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
  }
  // Changes with every added or dropped entry: a list shows again only when it moved.
  std::size_t revision() const {
    std::lock_guard lock(mutex_);
    return revision_;
  }
  std::optional<LogEntry> At(std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= entries_.size()) return std::nullopt;
    return entries_[index];
  }
  // Copies of entries [first, first + count), fewer at the end.
  std::vector<LogEntry> Slice(std::size_t first, std::size_t count) const {
    std::lock_guard lock(mutex_);
    std::vector<LogEntry> out;
    for (std::size_t i = first; i < entries_.size() && i < first + count; ++i) {
      out.push_back(entries_[i]);
    }
    return out;
  }
  std::vector<LogEntry> Snapshot() const { return Slice(0, static_cast<std::size_t>(-1) / 2); }

 private:
  mutable std::mutex mutex_;
  std::deque<LogEntry> entries_;
  std::size_t capacity_;
  std::size_t dropped_ = 0;
  std::size_t revision_ = 0;
};
