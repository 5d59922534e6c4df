/*
 * Shows numbers on digit reels by moving each reel's texture offset, either at once or through a
 * tween. SetResult and StopAt both fetch the reel through Reel, kill its running tween and work
 * out the offset with DigitOffset; SetToResult splits a number into digits and hands each to
 * StopAt. The tween handle lives on the reel, and killing it first keeps an old spin from
 * overwriting the new offset.
 */
#include "table/num_manager.h"

#include <cmath>
#include <cstdint>

#include "platform/core/engine.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "platform/tween/tweener.h"

#define ENGINE_LOG_DOMAIN "table"

namespace Com::Zq::Pushfield {
namespace {

// Digit 3 gives 0.6; a fractional digit lands between two, as 3.5 gives 0.55.
float DigitOffset(float digit) {
  return digit / -10.0f + 0.9f;
}

}  // namespace

engine::Vector2 DigitReel::offset() const {
  return material != nullptr ? material->mainTextureOffset : engine::Vector2::zero();
}

void DigitReel::SetOffset(engine::Vector2 value) {
  if (material != nullptr) material->mainTextureOffset = value;
}

void DigitReel::Awake() {
  if (material != nullptr) return;
  if (auto* renderer = sceneObject().GetComponent<engine::Renderer>()) {
    material = renderer->material();
  }
}

DigitReel* NumManager::Reel(int i, const char* what) {
  DigitReel* reel = i >= 0 && i < static_cast<int>(move.size())
                        ? move[static_cast<std::size_t>(i)].get()
                        : nullptr;
  if (reel == nullptr) {
    ENGINE_LOG_ERROR(engine().log(), "NumManager.{}: no digit reel {} ({} reels)", what, i,
                     move.size());
  }
  return reel;
}

void NumManager::SetResult(int i, float res, float duration, int r, Callback callback) {
  DigitReel* reel = Reel(i, "SetResult");
  if (reel == nullptr) return;
  reel->tween.Kill();
  // A spin that ended with a callback, or was killed midway, can leave y beyond one cycle. Folding
  // 2.6 to 0.6 keeps the next spin from starting whole turns away.
  reel->SetOffset({0.0f, std::fmod(reel->offset().y, 1.0f)});
  // Digit 3 with r = 2 ends at 2.6, which the completion below folds to 0.6 when there is no
  // callback.
  const float target = DigitOffset(res) + static_cast<float>(r);
  engine::Engine& e = engine();
  // The tween's functions hold the reel's id and look it up on each call, since the reel may be
  // destroyed while it spins.
  const int reelId = reel->instanceId();
  auto& tweener = e.Service<engine::Tweener>();
  reel->tween = tweener
                    .To(
                        [&e, reelId] {
                          auto* d = dynamic_cast<DigitReel*>(e.ComponentById(reelId));
                          return d != nullptr ? d->offset() : engine::Vector2::zero();
                        },
                        [&e, reelId](engine::Vector2 v) {
                          if (auto* d = dynamic_cast<DigitReel*>(e.ComponentById(reelId)))
                            d->SetOffset(v);
                        },
                        engine::Vector2{0.0f, target}, duration)
                    .SetEase(Ease)
                    .SetTarget(*reel)
                    .OnComplete([&e, reelId, target, callback = std::move(callback)] {
                      if (callback) {
                        callback();
                        return;
                      }
                      if (auto* d = dynamic_cast<DigitReel*>(e.ComponentById(reelId))) {
                        d->SetOffset({0.0f, target - std::trunc(target)});
                      }
                    });
}

void NumManager::StopAt(int i, float res) {
  DigitReel* reel = Reel(i, "StopAt");
  if (reel == nullptr) return;
  reel->tween.Kill();
  reel->SetOffset({0.0f, DigitOffset(std::trunc(res))});
}

void NumManager::SetMt(int /*i*/) {}

void NumManager::SetToResult(int res, Callback callback) {
  // 64 bits are needed because place reaches 10^10 after the tenth digit. For res = 507, reels 0,
  // 1 and 2 get 7, 0 and 5, and higher reels get 0.
  std::int64_t place = 1;
  for (int p = 0; p < static_cast<int>(move.size()); ++p) {
    // Beyond ten places every digit of a 32-bit number is 0.
    const int digit = p < 10 ? static_cast<int>((res / place) % 10) : 0;
    StopAt(p, static_cast<float>(digit));
    if (p < 10) place *= 10;
  }
  if (callback) callback();
}

}  // namespace Com::Zq::Pushfield
