#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// The listeners of one thing that happens to a widget: a click, a value change, a drag.
//
// Invoke calls the listeners in the order they were added. It works on a snapshot taken when it
// starts, so a listener that adds or removes listeners (itself included) during the call changes
// the next call, not this one. An exception escaping a listener does not stop the others: it is
// handed to the event's error reporter (widgets report to the engine log); an event without a
// reporter rethrows the first such exception once every listener has run.
//
// Listener ids start at 1 and are never reused by one event. Listeners are run-time state:
// template copies of a widget start with none.
template <class... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;
  using ListenerId = int;
  using ErrorReporter = std::function<void(const std::string& message)>;

  explicit Event(ErrorReporter reporter = {}) : reporter_(std::move(reporter)) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Returns the listener's id; an empty function is not added and gets 0.
  ListenerId AddListener(Listener listener) {
    if (!listener) return 0;
    const ListenerId id = nextId_++;
    listeners_.push_back({id, std::make_shared<Listener>(std::move(listener))});
    return id;
  }
  // False when no listener has that id.
  bool RemoveListener(ListenerId id) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
      if (it->id == id) {
        listeners_.erase(it);
        return true;
      }
    }
    return false;
  }
  void RemoveAllListeners() { listeners_.clear(); }
  std::size_t listenerCount() const { return listeners_.size(); }

  void Invoke(const Args&... args) {
    // Shared pointers keep a listener alive even when it removes itself while it runs.
    const std::vector<Entry> snapshot = listeners_;
    std::exception_ptr first;
    for (const Entry& entry : snapshot) {
      try {
        (*entry.listener)(args...);
      } catch (const std::exception& e) {
        if (!Report(e.what()) && !first) first = std::current_exception();
      } catch (...) {
        if (!Report("unknown exception") && !first) first = std::current_exception();
      }
    }
    if (first) std::rethrow_exception(first);
  }

 private:
  struct Entry {
    ListenerId id;
    std::shared_ptr<Listener> listener;
  };

  bool Report(const std::string& message) {
    if (!reporter_) return false;
    reporter_(message);
    return true;
  }

  ErrorReporter reporter_;
  std::vector<Entry> listeners_;
  ListenerId nextId_ = 1;
};

}  // namespace engine
