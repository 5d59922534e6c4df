#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "platform/math/color.h"
#include "platform/math/quaternion.h"
#include "platform/math/vector2.h"
#include "platform/math/vector3.h"
#include "platform/tween/ease.h"
#include "platform/tween/tween_handle.h"
#include "platform/tween/tween_track.h"

namespace engine {

class Engine;

// Runs the tweens of one engine. Get it as engine.Service<Tweener>(); it advances every tween
// once per frame in the update phase (after the components' updates), on game time unless a
// tween asks for unscaled time, so a time scale of 0 freezes them.
//
// A tween created during the update pass starts advancing on the next frame. Tweens live in a
// pool of slots that is reused: once the pool is warm, running tweens allocate nothing per frame.
//
// An exception thrown by a getter, setter or callback kills that tween and logs one error line;
// the other tweens and the frame go on.
class Tweener {
 public:
  explicit Tweener(Engine& engine);
  ~Tweener();
  Tweener(const Tweener&) = delete;
  Tweener& operator=(const Tweener&) = delete;

  static Tweener& Of(Engine& engine);

  Engine& engine() const { return engine_; }

  // Value tweens from the getter's value (read when the tween starts) to `end`.
  TweenHandle To(std::function<float()> get, std::function<void(float)> set, float end,
                 float duration);
  TweenHandle To(std::function<int()> get, std::function<void(int)> set, int end, float duration);
  TweenHandle To(std::function<Vector2()> get, std::function<void(Vector2)> set, Vector2 end,
                 float duration);
  TweenHandle To(std::function<Vector3()> get, std::function<void(Vector3)> set, Vector3 end,
                 float duration);
  TweenHandle To(std::function<Color()> get, std::function<void(Color)> set, Color end,
                 float duration);
  TweenHandle To(std::function<Quaternion()> get, std::function<void(Quaternion)> set,
                 Quaternion end, float duration);
  // A tween over any track (transform paths, shakes and the like build on this).
  TweenHandle Add(std::unique_ptr<TweenTrack> track, float duration);

  // Controls for every tween under a target key; each returns how many tweens it touched.
  int Kill(const void* target, bool complete = false);
  int Complete(const void* target);
  int Flip(const void* target);
  int PlayBackwards(const void* target);
  int PlayForwards(const void* target);
  int Pause(const void* target);
  int Play(const void* target);
  int Restart(const void* target);
  void KillAll();

  int activeCount() const { return activeCount_; }
  // Seeds the random source used by shakes; the same seed gives the same shakes.
  void SetRandomSeed(std::uint32_t seed) { random_.seed(seed); }
  std::minstd_rand& random() { return random_; }

  // Advances every tween by one frame. Called by the engine's update hook.
  void Advance();

 private:
  friend class TweenHandle;

  enum class State : std::uint8_t { Free, Live, Dead };
  enum class TargetKind : std::uint8_t { None, Object, Component };

  struct Slot {
    std::uint32_t generation = 1;
    std::uint32_t index = 0;
    State state = State::Free;
    TargetKind targetKind = TargetKind::None;
    Ease ease = kDefaultEase;
    LoopMode loopMode = LoopMode::Restart;
    bool captured = false;
    bool started = false;
    bool paused = false;
    bool backwards = false;
    bool speedBased = false;
    bool unscaled = false;
    int loops = 1;
    int targetId = 0;
    std::uint64_t bornPass = 0;
    double duration = 0.0;
    double delay = 0.0;
    double delayElapsed = 0.0;
    double elapsed = 0.0;
    const void* target = nullptr;
    std::unique_ptr<TweenTrack> track;
    std::function<void()> onStart;
    std::function<void()> onStep;
    std::function<void()> onComplete;
  };

  // Keeps the release of killed slots for when no user code of this tweener is running.
  class BusyScope {
   public:
    explicit BusyScope(Tweener& t) : t_(t) { ++t_.busy_; }
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    Tweener& t_;
  };

  Slot* Find(std::uint32_t index, std::uint32_t generation);
  const Slot* Find(std::uint32_t index, std::uint32_t generation) const;
  bool Alive(const Slot& s, std::uint32_t generation) const {
    return s.state == State::Live && s.generation == generation;
  }
  bool TargetGone(const Slot& s) const;
  double TotalTime(const Slot& s) const;
  // Reads the start state if not done yet; false if the track threw (the tween is then dead).
  bool EnsureCaptured(Slot& s);
  // Sets the track's state for a time into the loops; false if it threw.
  bool ApplyAt(Slot& s, double elapsed);
  // Sets the track's state for a linear progress of the current loop; false if it threw.
  bool ApplyProgress(Slot& s, float t);
  bool Call(Slot& s, std::function<void()>& callback, const char* what);
  void Fail(Slot& s, const char* what, const char* message);
  void AdvanceSlot(Slot& s, double dt);
  void MarkDead(Slot& s);
  // Ends a tween that reached its end, with or without its completion callback. Called while
  // busy only.
  void Finish(Slot& s, bool callback);
  void ReleaseDead();

  // Handle and target operations on one slot.
  void KillSlot(Slot& s, bool complete);
  void CompleteSlot(Slot& s, bool callback);
  void RestartSlot(Slot& s);
  template <class F>
  int ForTarget(const void* target, F&& f);

  Engine& engine_;
  int hook_ = 0;  // the engine's id of the per-frame hook
  std::deque<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::vector<std::uint32_t> dead_;
  std::minstd_rand random_{0x5eed};
  std::uint64_t pass_ = 0;
  int busy_ = 0;
  int activeCount_ = 0;
};

}  // namespace engine
