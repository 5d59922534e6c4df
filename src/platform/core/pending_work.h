#pragma once

// Work the game waits on outside the frame: engine.Service<PendingWork>().
//
// A service that hands results back to the main thread (the HTTP client, the unzip worker, the
// thread manager, ...) registers a count of what it has in flight: requests sent and not yet
// answered, jobs given and not yet delivered. The registration is an RAII handle; the source
// stops counting when the handle goes, whether the service or the engine goes first.
//
// The fast frame driver reads the total between frames: while anything is in flight it runs
// frames no faster than real time, so an answer arrives at the same game time, within a frame
// or two, as it would in a real-time run; with nothing in flight it races. Tests that step the
// engine themselves use the same total to wait for outside work explicitly.
//
// Every member, and every count function, is for the main thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class PendingWork {
 public:
  using Count = std::function<std::size_t()>;

  // The handle of one source; moving it moves the registration, destroying it ends it.
  class Registration {
   public:
    Registration() = default;
    ~Registration() { Reset(); }
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&& other) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    // Ends the registration now; harmless when there is none.
    void Reset();
    bool registered() const { return id_ != 0; }

   private:
    friend class PendingWork;
    struct Sources;
    Registration(std::weak_ptr<Sources> sources, int id) : sources_(std::move(sources)), id_(id) {}

    std::weak_ptr<Sources> sources_;
    int id_ = 0;
  };

  // One source's share of the total, for logs and messages.
  struct Source {
    std::string name;
    std::size_t inFlight = 0;
  };

  PendingWork();
  ~PendingWork();
  PendingWork(const PendingWork&) = delete;
  PendingWork& operator=(const PendingWork&) = delete;

  // Adds a source named `name` ("http", "unzip", ...) whose count is `inFlight()`, asked every
  // time the total is read.
  [[nodiscard]] Registration Register(std::string name, Count inFlight);

  // The sum of every source's count.
  std::size_t inFlight() const;
  bool idle() const { return inFlight() == 0; }
  // The sources with something in flight, in the order they registered.
  std::vector<Source> busySources() const;

 private:
  std::shared_ptr<Registration::Sources> sources_;
};

}  // namespace engine
