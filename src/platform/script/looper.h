#pragma once

#include "platform/core/component.h"

namespace engine {

class LuaState;

// The per-frame looper: raises the scripts' per-frame, late-frame and fixed-step events.
//
// Scripts subscribe through the event objects of the binding layer's base scripts:
//   FrameEvent:Add(fn [, self]), LateFrameEvent:Add(...), FixedStepEvent:Add(...), and :Remove
//   with the same arguments. Listeners run in the order they were added; one added or removed
//   while the event runs takes effect from the next raise. A listener that raises an error is
//   logged with its traceback and removed, so a broken listener cannot flood the log every frame.
// The looper must be given its state before its first update; it does nothing without one or
// after the state's scripts were not started.
class LuaLooper : public Component {
 public:
  void SetState(LuaState* state) { state_ = state; }
  LuaState* state() const { return state_; }

  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;

 private:
  void Raise(const char* event);
  LuaState* state_ = nullptr;
};

}  // namespace engine
