/*
 * Turns each call on a handle into an operation on one slot of the tweener's pool. The slot is
 * looked up afresh for each call by index and generation, so a handle whose tween has ended finds
 * nothing and the call falls through. Most setters just write fields that the tweener reads on a
 * later pass. Kill, Complete and Restart go through the tweener instead, because they end the
 * tween or move its value.
 */
#include "platform/tween/tween_handle.h"

#include <cmath>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "platform/tween/tweener.h"

namespace engine {

// The live slot of the handle, or null once its tween ended.
auto TweenHandle::Live() const {
  // The return type is deduced, so this definition must stay above its first use. tweener_ points
  // to a non-const Tweener, so even this const method yields a slot that the setters can write.
  return tweener_ != nullptr ? tweener_->Find(index_, generation_) : nullptr;
}

bool TweenHandle::IsActive() const {
  return Live() != nullptr;
}

bool TweenHandle::IsPlaying() const {
  const auto* s = Live();
  return s != nullptr && !s->paused;
}

bool TweenHandle::IsBackwards() const {
  const auto* s = Live();
  return s != nullptr && s->backwards;
}

double TweenHandle::elapsed() const {
  const auto* s = Live();
  return s != nullptr ? s->elapsed : 0.0;
}

double TweenHandle::duration() const {
  const auto* s = Live();
  return s != nullptr ? s->duration : 0.0;
}

TweenHandle& TweenHandle::SetEase(Ease ease) {
  if (auto* s = Live()) {
    s->ease = ease;
  }
  return *this;
}

TweenHandle& TweenHandle::SetDelay(float seconds) {
  if (auto* s = Live()) {
    // NaN, infinite and negative delays become 0. The delay is only read until the tween starts,
    // so a later change counts only after Restart.
    s->delay = std::isfinite(seconds) && seconds > 0.0f ? seconds : 0.0;
  }
  return *this;
}

TweenHandle& TweenHandle::SetLoops(int loops, LoopMode mode) {
  if (auto* s = Live()) {
    // For example -3 becomes -1 (endless), 0 becomes 1 and 5 stays 5.
    s->loops = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
    s->loopMode = mode;
  }
  return *this;
}

TweenHandle& TweenHandle::SetSpeedBased(bool speedBased) {
  if (auto* s = Live()) {
    // Capturing turns the speed into a duration once, so the flag must not change after it.
    if (!s->captured) s->speedBased = speedBased;
  }
  return *this;
}

TweenHandle& TweenHandle::SetUnscaledTime(bool unscaled) {
  if (auto* s = Live()) {
    s->unscaled = unscaled;
  }
  return *this;
}

TweenHandle& TweenHandle::SetTarget(const void* key) {
  if (auto* s = Live()) {
    // A plain key is never watched, and setting one also drops the watch of an earlier target.
    s->target = key;
    s->targetKind = Tweener::TargetKind::None;
    s->targetId = 0;
  }
  return *this;
}

TweenHandle& TweenHandle::SetTarget(Transform& transform) {
  if (auto* s = Live()) {
    s->target = &transform;
    s->targetKind = Tweener::TargetKind::Object;
    // The watch goes by instance id, so it never has to read through a pointer to a destroyed
    // object.
    s->targetId = transform.sceneObject().instanceId();
  }
  return *this;
}

TweenHandle& TweenHandle::BindComponent(const void* key, Component& component) {
  if (auto* s = Live()) {
    s->target = key;
    s->targetKind = Tweener::TargetKind::Component;
    s->targetId = component.instanceId();
  }
  return *this;
}

TweenHandle& TweenHandle::OnStart(std::function<void()> callback) {
  if (auto* s = Live()) {
    s->onStart = std::move(callback);
  }
  return *this;
}

TweenHandle& TweenHandle::OnStep(std::function<void()> callback) {
  if (auto* s = Live()) {
    s->onStep = std::move(callback);
  }
  return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> callback) {
  if (auto* s = Live()) {
    s->onComplete = std::move(callback);
  }
  return *this;
}

void TweenHandle::Kill(bool complete) {
  if (auto* s = Live()) {
    tweener_->KillSlot(*s, complete);
  }
}

void TweenHandle::Complete() {
  if (auto* s = Live()) {
    tweener_->CompleteSlot(*s, false);
  }
}

void TweenHandle::Flip() {
  if (auto* s = Live()) {
    // A tween that played back to its start rests paused, so turning it round must also resume it.
    s->backwards = !s->backwards;
    s->paused = false;
  }
}

void TweenHandle::PlayBackwards() {
  if (auto* s = Live()) {
    s->backwards = true;
    s->paused = false;
  }
}

void TweenHandle::PlayForwards() {
  if (auto* s = Live()) {
    s->backwards = false;
    s->paused = false;
  }
}

void TweenHandle::Pause() {
  if (auto* s = Live()) {
    s->paused = true;
  }
}

void TweenHandle::Play() {
  if (auto* s = Live()) {
    // The direction is kept: a tween resting at its start after playing backwards pauses again on
    // the next pass.
    s->paused = false;
  }
}

void TweenHandle::Restart() {
  if (auto* s = Live()) {
    tweener_->RestartSlot(*s);
  }
}

}  // namespace engine
