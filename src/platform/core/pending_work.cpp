/*
 * Keeps the count functions in one list that PendingWork owns and handles watch weakly, so a
 * handle that outlives it finds nothing to erase. No total is stored: each read calls the
 * functions afresh.
 */
#include "platform/core/pending_work.h"

#include <algorithm>

namespace engine {

struct PendingWork::Registration::Sources {
  struct Entry {
    int id;
    std::string name;
    Count count;
  };
  std::vector<Entry> entries;
  // Starts at 1 because id 0 marks an empty handle.
  int nextId = 1;
};

// Zeroing the other id makes its destructor's Reset return early, leaving the entry registered.
PendingWork::Registration::Registration(Registration&& other) noexcept
    : sources_(std::move(other.sources_)), id_(std::exchange(other.id_, 0)) {}

PendingWork::Registration& PendingWork::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    // Without this, the entry held so far would stay counted with no handle to remove it.
    Reset();
    sources_ = std::move(other.sources_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void PendingWork::Registration::Reset() {
  if (id_ == 0) return;
  if (auto sources = sources_.lock()) {
    std::erase_if(sources->entries, [this](const Sources::Entry& e) { return e.id == id_; });
  }
  sources_.reset();
  id_ = 0;
}

PendingWork::PendingWork() : sources_(std::make_shared<Registration::Sources>()) {}

PendingWork::~PendingWork() = default;

PendingWork::Registration PendingWork::Register(std::string name, Count inFlight) {
  const int id = sources_->nextId++;
  sources_->entries.push_back({id, std::move(name), std::move(inFlight)});
  return Registration(sources_, id);
}

std::size_t PendingWork::inFlight() const {
  std::size_t total = 0;
  // A count function must not register or reset a source here: that would change the vector
  // mid-loop.
  for (const auto& entry : sources_->entries) {
    if (entry.count) total += entry.count();
  }
  return total;
}

std::vector<PendingWork::Source> PendingWork::busySources() const {
  std::vector<Source> busy;
  for (const auto& entry : sources_->entries) {
    const std::size_t count = entry.count ? entry.count() : 0;
    if (count > 0) busy.push_back({entry.name, count});
  }
  return busy;
}

}  // namespace engine
