#pragma once

#include <functional>

#include "platform/tween/tween_handle.h"

namespace engine {
class Engine;
}

namespace Com::Zq::Utils {

// One generic float tween between a script's getter and setter. Static, stateless; main thread
// only.
class ValueTweenHelper {
 public:
  ValueTweenHelper() = delete;

  // Calls the getter once and writes its value to the engine log at warning level, then starts
  // a float tween (default ease) from the getter's value to targetY in time: the getter is read
  // again when the tween starts, the setter gets the current value on every step. Both functions
  // are required (engine::ScriptError otherwise). The engine is supplied by the binding layer.
  static engine::TweenHandle To(engine::Engine& engine, std::function<float()> getter,
                                std::function<void(float)> setter, float targetY, float time);
};

}  // namespace Com::Zq::Utils
