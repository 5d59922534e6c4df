/*
 * Walks from an object up through its parents and folds the settings of the enabled groups into
 * one answer: a product for alpha, a logical and for interaction. Nothing is cached, so a changed
 * group counts at the next query.
 */
#include "platform/ui/canvas_group.h"

#include <algorithm>
#include <cmath>

#include "platform/core/scene_object.h"

namespace engine {
namespace {

template <class F>
void ForEachEnabledGroup(const SceneObject& object, F&& visit) {
  for (const Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
    // Straight over the components, with no list made: drawing asks this every frame.
    for (const auto& c : t->sceneObject().components()) {
      const auto* group = dynamic_cast<const CanvasGroup*>(c.get());
      if (group != nullptr && group->enabled()) visit(*group);
    }
  }
}

}  // namespace

void CanvasGroup::SetAlpha(float alpha) {
  // NaN is tested first because clamp would let it through, and one NaN would spoil the product
  // for the whole sub-tree.
  alpha_ = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
}

float CanvasGroup::EffectiveAlpha(const SceneObject& object) {
  float alpha = 1.0f;
  ForEachEnabledGroup(object, [&](const CanvasGroup& g) { alpha *= g.alpha(); });
  return alpha;
}

bool CanvasGroup::AllowsInteraction(const SceneObject& object) {
  bool allowed = true;
  ForEachEnabledGroup(object, [&](const CanvasGroup& g) { allowed = allowed && g.interactable; });
  return allowed;
}

}  // namespace engine
