/*
 * Runs tweens in a pool of reusable slots. Add fills a slot, and the per-frame hook calls Advance,
 * which lets each live slot wait out its delay, capture its start, move its time, set its value
 * through the track and run its callbacks. A tween ends in two steps: MarkDead makes its handles
 * stale at once, while ReleaseDead frees the track and callbacks only when busy_ is back at 0.
 * Operations that can run a track or callback therefore hold a BusyScope.
 */
#include "platform/tween/tweener.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

#include "platform/core/component.h"
#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "tween"

namespace engine {
namespace {

// Time steps are sums of floating-point deltas; a tween within this of its end has reached it.
constexpr double kEndTolerance = 1e-6;

template <class T>
TweenHandle AddValue(Tweener& tweener, std::function<T()> get, std::function<void(T)> set, T end,
                     float duration) {
  return tweener.Add(std::make_unique<ValueTrack<T>>(std::move(get), std::move(set), end),
                     duration);
}

}  // namespace

Tweener::BusyScope::~BusyScope() {
  // Scopes nest: a callback in Advance that completes another tween raises busy_ to 2 and back to
  // 1, and only the outermost scope releases the dead slots.
  if (--t_.busy_ == 0) t_.ReleaseDead();
}

Tweener::Tweener(Engine& engine) : engine_(engine) {
  // The hook keeps this pointer, so it must be removed before the tweener goes away.
  hook_ = engine_.AddHook(FramePhase::Update, [this] { Advance(); });
}

// The engine drops its services before the rest of itself, so the hook list is still there.
Tweener::~Tweener() {
  engine_.RemoveHook(hook_);
}

Tweener& Tweener::Of(Engine& engine) {
  return engine.Service<Tweener>();
}

TweenHandle Tweener::To(std::function<float()> get, std::function<void(float)> set, float end,
                        float duration) {
  return AddValue<float>(*this, std::move(get), std::move(set), end, duration);
}
TweenHandle Tweener::To(std::function<int()> get, std::function<void(int)> set, int end,
                        float duration) {
  return AddValue<int>(*this, std::move(get), std::move(set), end, duration);
}
TweenHandle Tweener::To(std::function<Vector2()> get, std::function<void(Vector2)> set, Vector2 end,
                        float duration) {
  return AddValue<Vector2>(*this, std::move(get), std::move(set), end, duration);
}
TweenHandle Tweener::To(std::function<Vector3()> get, std::function<void(Vector3)> set, Vector3 end,
                        float duration) {
  return AddValue<Vector3>(*this, std::move(get), std::move(set), end, duration);
}
TweenHandle Tweener::To(std::function<Color()> get, std::function<void(Color)> set, Color end,
                        float duration) {
  return AddValue<Color>(*this, std::move(get), std::move(set), end, duration);
}
TweenHandle Tweener::To(std::function<Quaternion()> get, std::function<void(Quaternion)> set,
                        Quaternion end, float duration) {
  return AddValue<Quaternion>(*this, std::move(get), std::move(set), end, duration);
}

TweenHandle Tweener::Add(std::unique_ptr<TweenTrack> track, float duration) {
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    // Growing a deque at its end leaves references to its elements valid, so a callback may add
    // tweens while a caller still holds a Slot&.
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.emplace_back().index = index;
  }
  Slot& s = slots_[index];
  // The generation outlives the reset. If the slot's first tween had generation 1, its death made
  // it 2, and the old handle no longer matches the new tween.
  const std::uint32_t generation = s.generation;
  s = Slot{};
  s.generation = generation;
  s.index = index;
  s.state = State::Live;
  // Unusable durations become 0, which puts the tween at its end value on its first step.
  s.duration = std::isfinite(duration) && duration > 0.0f ? duration : 0.0;
  s.track = std::move(track);
  // A free slot further along the pool may be reused during a pass; this mark makes Advance skip
  // it until the next one. Passes count from 1, so 0 never matches a running pass.
  s.bornPass = busy_ > 0 ? pass_ : 0;
  ++activeCount_;
  return TweenHandle(this, index, generation);
}

Tweener::Slot* Tweener::Find(std::uint32_t index, std::uint32_t generation) {
  if (index >= slots_.size()) return nullptr;
  Slot& s = slots_[index];
  return Alive(s, generation) ? &s : nullptr;
}

const Tweener::Slot* Tweener::Find(std::uint32_t index, std::uint32_t generation) const {
  if (index >= slots_.size()) return nullptr;
  const Slot& s = slots_[index];
  return Alive(s, generation) ? &s : nullptr;
}

bool Tweener::TargetGone(const Slot& s) const {
  switch (s.targetKind) {
    case TargetKind::None:
      return false;
    case TargetKind::Object: {
      // The lookup uses the id and never follows s.target, which may dangle by now.
      const SceneObject* o = engine_.ObjectById(s.targetId);
      return o == nullptr || o->destroyed();
    }
    case TargetKind::Component: {
      const Component* c = engine_.ComponentById(s.targetId);
      return c == nullptr || c->destroyed();
    }
  }
  return false;
}

double Tweener::TotalTime(const Slot& s) const {
  // No elapsed time reaches infinity, so the end checks need no special case for endless tweens.
  if (s.loops < 0) return std::numeric_limits<double>::infinity();
  return s.duration * s.loops;
}

void Tweener::Fail(Slot& s, const char* what, const char* message) {
  ENGINE_LOG_ERROR(engine_.log(), "tween {} failed, tween killed: {}", what, message);
  MarkDead(s);
}

bool Tweener::EnsureCaptured(Slot& s) {
  // The start is read once per tween. A restarted tween therefore replays from its first start
  // value, not from where the target is now.
  if (s.captured) return true;
  try {
    s.track->Capture();
  } catch (const std::exception& e) {
    Fail(s, "getter", e.what());
    return false;
  } catch (...) {
    Fail(s, "getter", "unknown exception");
    return false;
  }
  s.captured = true;
  if (s.speedBased) {
    // The duration given at creation is the speed.
    const double speed = s.duration;
    // A distance of 10 at speed 4 gives 2.5 seconds. Speed 0 gives duration 0, an immediate jump
    // to the end.
    const double distance = s.track->Distance();
    s.duration = speed > 0.0 ? distance / speed : 0.0;
  }
  return true;
}

bool Tweener::ApplyAt(Slot& s, double elapsed) {
  float t = 1.0f;
  int loop = 0;
  if (s.duration > 0.0) {
    const double total = TotalTime(s);
    if (elapsed >= total) {
      // At the end t stays 1; the division below would give a remainder of 0 and throw the value
      // back to the start.
      loop = s.loops - 1;
    } else {
      // With a duration of 0.5, an elapsed time of 0.7 is in loop 1 at t = 0.4, which Yoyo turns
      // into 0.6.
      const double loops = std::floor(elapsed / s.duration);
      // Only the parity of the loop matters past this point.
      loop = static_cast<int>(static_cast<std::int64_t>(loops) & 1);
      t = static_cast<float>((elapsed - loops * s.duration) / s.duration);
    }
  } else if (s.loops > 0) {
    loop = s.loops - 1;
  }
  // Odd loops run back under Yoyo, so a tween of two loops ends at its start value. The mirroring
  // comes before easing, so the way back retraces the same curve.
  if (s.loopMode == LoopMode::Yoyo && (loop % 2) == 1) t = 1.0f - t;
  return ApplyProgress(s, t);
}

bool Tweener::ApplyProgress(Slot& s, float t) {
  try {
    s.track->Apply(EaseValue(s.ease, t));
  } catch (const std::exception& e) {
    Fail(s, "setter", e.what());
    return false;
  } catch (...) {
    Fail(s, "setter", "unknown exception");
    return false;
  }
  return true;
}

bool Tweener::Call(Slot& s, std::function<void()>& callback, const char* what) {
  if (!callback) return true;
  // The callback may kill its own tween, which raises the slot's generation. The result then tells
  // the caller to stop working on the slot.
  const std::uint32_t generation = s.generation;
  try {
    callback();
  } catch (const std::exception& e) {
    if (Alive(s, generation)) Fail(s, what, e.what());
    return false;
  } catch (...) {
    if (Alive(s, generation)) Fail(s, what, "unknown exception");
    return false;
  }
  return Alive(s, generation);
}

void Tweener::MarkDead(Slot& s) {
  // A second kill must do nothing, or the index would enter the free list twice and two tweens
  // would share a slot.
  if (s.state != State::Live) return;
  s.state = State::Dead;
  ++s.generation;
  --activeCount_;
  dead_.push_back(s.index);
  // While busy, the callback being run may belong to this very slot, so destroying it has to wait.
  if (busy_ == 0) ReleaseDead();
}

void Tweener::ReleaseDead() {
  for (std::uint32_t index : dead_) {
    Slot& s = slots_[index];
    s.track.reset();
    s.onStart = nullptr;
    s.onStep = nullptr;
    s.onComplete = nullptr;
    s.state = State::Free;
    free_.push_back(index);
  }
  dead_.clear();
}

void Tweener::Advance() {
  BusyScope busy(*this);
  ++pass_;
  const double scaled = engine_.time().deltaTime();
  const double unscaled = engine_.time().unscaledDeltaTime();
  // Slots appended by callbacks during the pass lie beyond this count and wait for the next frame.
  const std::size_t count = slots_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Slot& s = slots_[i];
    if (s.state != State::Live || s.bornPass == pass_) continue;
    AdvanceSlot(s, s.unscaled ? unscaled : scaled);
  }
}

void Tweener::AdvanceSlot(Slot& s, double dt) {
  // This comes before the pause check, so paused tweens of destroyed targets are ended too, and
  // before any setter could touch the target.
  if (TargetGone(s)) {
    MarkDead(s);
    return;
  }
  if (s.paused) return;
  if (!s.started) {
    s.delayElapsed += dt;
    if (s.delayElapsed < s.delay) return;
    // Time beyond the delay is played at once: with a delay of 0.2 and 0.25 waited, the tween
    // starts 0.05 in.
    dt = s.delayElapsed - s.delay;
    s.started = true;
    if (!EnsureCaptured(s)) return;
    if (!Call(s, s.onStart, "start callback")) return;
    // The start callback may pause the tween; no value is set then, and the time left over from
    // the delay is dropped.
    if (s.paused) return;
  }
  // Must follow the capture, which can change the duration of a speed-based tween.
  const double total = TotalTime(s);
  s.elapsed += s.backwards ? -dt : dt;
  // The tween stays alive here, so PlayForwards or Flip can set it going again.
  if (s.backwards && s.elapsed <= 0.0) {
    // Played back to the beginning: it rests there, paused.
    s.elapsed = 0.0;
    s.paused = true;
  }
  // Snapping to the exact total makes ApplyAt take its end branch and spares an extra frame for a
  // rounding error.
  if (!s.backwards && s.elapsed >= total - kEndTolerance) s.elapsed = total;
  if (!ApplyAt(s, s.elapsed)) return;
  if (!Call(s, s.onStep, "step callback")) return;
  // The direction is read again because the step callback may have turned the tween round at its
  // end.
  if (!s.backwards && s.elapsed >= total) Finish(s, true);
}

void Tweener::CompleteSlot(Slot& s, bool callback) {
  BusyScope busy(*this);
  if (TargetGone(s)) {
    MarkDead(s);
    return;
  }
  // A tween completed during its delay has no start value yet, so it is read now. The start
  // callback is not run.
  if (!EnsureCaptured(s)) return;
  s.started = true;
  s.backwards = false;
  if (s.loops < 0) {
    // Endless tweens end where their first loop ends.
    s.elapsed = s.duration;
    // ApplyAt would read this time as the beginning of the second loop, so the progress is given
    // directly.
    if (!ApplyProgress(s, 1.0f)) return;
  } else {
    s.elapsed = TotalTime(s);
    if (!ApplyAt(s, s.elapsed)) return;
  }
  Finish(s, callback);
}

void Tweener::Finish(Slot& s, bool callback) {
  // The tween has ended before its completion callback runs, so the callback sees an inactive
  // handle. The slot (and the callback) are kept until the tweener is no longer busy.
  MarkDead(s);
  if (!callback || !s.onComplete) return;
  // The tween is already dead, so an exception is only logged.
  try {
    s.onComplete();
  } catch (const std::exception& e) {
    ENGINE_LOG_ERROR(engine_.log(), "tween complete callback failed: {}", e.what());
  } catch (...) {
    ENGINE_LOG_ERROR(engine_.log(), "tween complete callback failed: unknown exception");
  }
}

void Tweener::KillSlot(Slot& s, bool complete) {
  if (complete) {
    CompleteSlot(s, true);
  } else {
    MarkDead(s);
  }
}

void Tweener::RestartSlot(Slot& s) {
  BusyScope busy(*this);
  if (TargetGone(s)) {
    MarkDead(s);
    return;
  }
  s.started = false;
  s.paused = false;
  s.backwards = false;
  s.delayElapsed = 0.0;
  s.elapsed = 0.0;
  // A captured tween jumps back to its start at once, before its delay runs again. One that never
  // captured has no start to show.
  if (s.captured) ApplyAt(s, 0.0);
}

template <class F>
int Tweener::ForTarget(const void* target, F&& f) {
  // Tweens without a target hold null, so a null key would otherwise match all of them.
  if (target == nullptr) return 0;
  BusyScope busy(*this);
  int touched = 0;
  // The operation may run callbacks that add tweens; those appended to the pool are not visited.
  const std::size_t count = slots_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Slot& s = slots_[i];
    if (s.state != State::Live || s.target != target) continue;
    // A new object may sit at the address of a destroyed one: its old tweens are not touched.
    if (TargetGone(s)) {
      MarkDead(s);
      continue;
    }
    f(s);
    ++touched;
  }
  return touched;
}

int Tweener::Kill(const void* target, bool complete) {
  return ForTarget(target, [&](Slot& s) { KillSlot(s, complete); });
}
int Tweener::Complete(const void* target) {
  return ForTarget(target, [&](Slot& s) { CompleteSlot(s, false); });
}
int Tweener::Flip(const void* target) {
  return ForTarget(target, [](Slot& s) {
    s.backwards = !s.backwards;
    s.paused = false;
  });
}
int Tweener::PlayBackwards(const void* target) {
  return ForTarget(target, [](Slot& s) {
    s.backwards = true;
    s.paused = false;
  });
}
int Tweener::PlayForwards(const void* target) {
  return ForTarget(target, [](Slot& s) {
    s.backwards = false;
    s.paused = false;
  });
}
int Tweener::Pause(const void* target) {
  return ForTarget(target, [](Slot& s) { s.paused = true; });
}
int Tweener::Play(const void* target) {
  return ForTarget(target, [](Slot& s) { s.paused = false; });
}
int Tweener::Restart(const void* target) {
  return ForTarget(target, [&](Slot& s) { RestartSlot(s); });
}

void Tweener::KillAll() {
  // Holds the release back until the walk is over. No value is set and no completion callback
  // runs.
  BusyScope busy(*this);
  for (Slot& s : slots_) {
    if (s.state == State::Live) MarkDead(s);
  }
}

}  // namespace engine
