#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>

#include "platform/tween/ease.h"

namespace engine {

class Component;
class Transform;
class Tweener;

// How a tween with several loops plays each further loop: from the start again, or back and
// forth (each way counts as one loop).
enum class LoopMode { Restart, Yoyo };

// A reference to one tween of a Tweener. Handles are cheap values; a handle whose tween has
// ended (completed or killed) stays safe to use: IsActive() is false and every other call does
// nothing. Settings return the handle so that they chain:
//   tweener.To(getter, setter, 1.0f, 0.5f).SetEase(Ease::OutBack).SetDelay(0.2f);
// A handle must not outlive the engine that owns its tweener.
class TweenHandle {
 public:
  TweenHandle() = default;

  bool IsActive() const;
  // Active, started or waiting out its delay, and not paused.
  bool IsPlaying() const;
  bool IsBackwards() const;
  // Time played into the tween's loops, without the delay, in seconds.
  double elapsed() const;
  // The length of one loop; for speed-based tweens known once the tween started.
  double duration() const;

  TweenHandle& SetEase(Ease ease);
  TweenHandle& SetDelay(float seconds);
  // `loops` plays in all; -1 plays forever. Values of 0 count as 1.
  TweenHandle& SetLoops(int loops, LoopMode mode = LoopMode::Restart);
  // Reads the duration given at creation as a speed in units per second: the duration becomes
  // distance / speed when the tween starts. Ignored once the tween has started.
  TweenHandle& SetSpeedBased(bool speedBased = true);
  // Advances on unscaled time, so it keeps running at time scale 0.
  TweenHandle& SetUnscaledTime(bool unscaled = true);
  // Groups the tween under a key for the target controls of Tweener. A Transform or component
  // target is also watched: when it is destroyed the tween is killed quietly.
  TweenHandle& SetTarget(const void* key);
  TweenHandle& SetTarget(Transform& transform);
  template <class C>
  requires std::is_base_of_v<Component, C> TweenHandle& SetTarget(C& component) {
    return BindComponent(&component, component);
  }
  // Called once when the tween starts, after its delay (again after Restart).
  TweenHandle& OnStart(std::function<void()> callback);
  // Called on every update in which the tween advanced, after its value was set.
  TweenHandle& OnStep(std::function<void()> callback);
  // Called once, after the last loop (not by Complete, nor by Kill without completing).
  TweenHandle& OnComplete(std::function<void()> callback);

  // Stops the tween where it is; with `complete` it first jumps to the end and calls OnComplete.
  void Kill(bool complete = false);
  // Jumps to the end and ends the tween without calling OnComplete.
  void Complete();
  // Reverses the direction of play from where the tween is.
  void Flip();
  void PlayBackwards();
  void PlayForwards();
  void Pause();
  void Play();
  // Plays again from the beginning, delay included, forwards.
  void Restart();

  bool operator==(const TweenHandle&) const = default;

 private:
  friend class Tweener;
  TweenHandle(Tweener* tweener, std::uint32_t index, std::uint32_t generation)
      : tweener_(tweener), index_(index), generation_(generation) {}
  TweenHandle& BindComponent(const void* key, Component& component);
  auto Live() const;

  Tweener* tweener_ = nullptr;
  std::uint32_t index_ = 0;
  std::uint32_t generation_ = 0;
};

}  // namespace engine
