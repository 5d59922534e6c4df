/*
 * Animates the reels by tweening texture offsets and keeps the idle animation going through a
 * timer. StartRoll picks the timing and the symbol, calls Roll, then schedules itself; Roll reads
 * BaseTime and IntervalTime, so they have to be set before it. RollTweener holds the handles of
 * the current spin and ActionIndex that of the pending re-spin, and StopRoll works through both.
 */
#include "table/slots.h"

#include "platform/core/engine.h"
#include "platform/render/material.h"
#include "platform/render/renderer.h"
#include "platform/tween/tweener.h"
#include "script/util.h"
#include "ui/timer_tools.h"

#define ENGINE_LOG_DOMAIN "table"

namespace {

// A whole number from `min` to `max`, both included.
int Draw(engine::Engine& e, int min, int max) {
  // The bound is raised by one because the whole-number Util::Random leaves its upper end out:
  // Draw(e, 4, 10) passes 4 and 11 and can give 10.
  return Util::Random(e, min, max + 1);
}

}  // namespace

void Slots::Awake() {
  if (!Materials.empty()) return;
  for (engine::Renderer* renderer : sceneObject().GetComponentsInChildren<engine::Renderer>(true)) {
    // The search can also return renderers on this object itself, which are not reels.
    if (&renderer->sceneObject() == &sceneObject()) continue;
    Materials.push_back(renderer->material());
    if (static_cast<int>(Materials.size()) == kReels) break;
  }
}

void Slots::OnEnable() {
  ENGINE_LOG_INFO(engine().log(), "开始Roll");
}

void Slots::OnDisable() {
  ENGINE_LOG_INFO(engine().log(), "停止Roll");
}

void Slots::OnDestroy() {
  RemoveScheduledRoll();
}

void Slots::KillTweeners() {
  for (engine::TweenHandle& tween : RollTweener) tween.Kill();
  RollTweener.clear();
}

void Slots::Roll(float y1, float y2, float y3) {
  // Old tweens go first, or they would keep writing offsets to the same materials as the new ones.
  KillTweeners();
  engine::Engine& e = engine();
  auto& tweener = e.Service<engine::Tweener>();
  const float targets[kReels] = {y1, y2, y3};
  for (int i = 0; i < kReels; ++i) {
    if (i >= static_cast<int>(Materials.size()) ||
        Materials[static_cast<std::size_t>(i)] == nullptr) {
      continue;
    }
    std::shared_ptr<engine::Material> material = Materials[static_cast<std::size_t>(i)];
    const float y = targets[i];
    material->mainTextureOffset = {0.0f, y};
    const int turns = Draw(e, 4, 10);
    const float duration = BaseTime + IntervalTime * static_cast<float>(i);
    // The callbacks hold the material weakly, so a spin does not keep it alive; once it is gone,
    // their writes are skipped.
    std::weak_ptr<engine::Material> weak = material;
    RollTweener.push_back(tweener
                              .To(
                                  [weak] {
                                    auto m = weak.lock();
                                    return m != nullptr ? m->mainTextureOffset
                                                        : engine::Vector2::zero();
                                  },
                                  [weak](engine::Vector2 v) {
                                    if (auto m = weak.lock()) m->mainTextureOffset = v;
                                  },
                                  engine::Vector2{0.0f, y + static_cast<float>(turns)}, duration)
                              .SetEase(engine::Ease::Linear)
                              .SetTarget(*this)
                              .OnComplete([weak, y] {
                                if (auto m = weak.lock()) m->mainTextureOffset = {0.0f, y};
                              }));
  }
}

void Slots::StartRoll() {
  engine::Engine& e = engine();
  BaseTime = static_cast<float>(Draw(e, 1, 4));
  IntervalTime = Util::Random(e, 0.1f, 1.0f);
  const int s = Draw(e, 1, 15);
  // s = 1 gives 0.875 and s = 15 gives 0, in steps of one sixteenth of a turn.
  const float y = 1.0f - static_cast<float>(s + 1) * 0.0625f;
  Roll(y, y, y);
  const int k = Draw(e, 2, 4);
  auto* timers = Com::Zq::Utils::TimerTools::Instance(e);
  if (timers == nullptr) return;
  const int id = instanceId();
  // With BaseTime 2, IntervalTime 0.5 and k = 2, the last reel lands after 3 s and this fires
  // after 5.5 s.
  ActionIndex = timers->AddAction(
      [&e, id] {
        // The display may be gone when the timer fires, so it is looked up by id and not held by
        // pointer.
        auto* slots = dynamic_cast<Slots*>(e.ComponentById(id));
        if (slots == nullptr || slots->destroyed()) return;
        // Cleared before StartRoll, which stores the next handle in the same field.
        slots->ActionIndex = 0;  // this one has run
        slots->StartRoll();
      },
      BaseTime + 3.0f * IntervalTime + static_cast<float>(k), false, "Slots", false);
}

void Slots::RemoveScheduledRoll() {
  if (ActionIndex <= 0) return;
  // The service as it stands: a display going away never makes one.
  if (auto* timers = Com::Zq::Utils::TimerTools::m_Instance(engine())) {
    timers->RemoveAction(ActionIndex);
  }
  ActionIndex = 0;
}

void Slots::StopRoll() {
  KillTweeners();
  RemoveScheduledRoll();
}
