/*
 * Starts a float tween for scripts after checking both callbacks.
 */
#include "ui/value_tween_helper.h"

#include <utility>

#include "platform/core/engine.h"
#include "platform/script/script_error.h"
#include "platform/tween/tweener.h"

#define ENGINE_LOG_DOMAIN "ui"

namespace Com::Zq::Utils {

engine::TweenHandle ValueTweenHelper::To(engine::Engine& engine, std::function<float()> getter,
                                         std::function<void(float)> setter, float targetY,
                                         float time) {
  // Checked before the first call, because an empty std::function would throw
  // std::bad_function_call instead of a ScriptError.
  if (!getter) throw engine::ScriptError("ValueTweenHelper.To: the getter is missing");
  if (!setter) throw engine::ScriptError("ValueTweenHelper.To: the setter is missing");
  // Read before the tween call, which moves the getter away.
  const float value = getter();
  ENGINE_LOG_WARNING(engine.log(), "{}", value);
  return engine::Tweener::Of(engine).To(std::move(getter), std::move(setter), targetY, time);
}

}  // namespace Com::Zq::Utils
