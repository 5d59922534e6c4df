#pragma once

// The tween handle as scripts see it, registered in the engine layer (section "platform").
//
//   Tween       engine::TweenHandle, an owned value: helpers that start tweens return one, and
//               scripts keep it to control the tween. Every method is safe on a handle whose
//               tween has ended (completed or killed): IsActive() answers false, elapsed and
//               duration read 0 and every other method does nothing.
//               Kill([complete]), Complete(), Flip(), PlayBackwards(), PlayForwards(), Pause(),
//               Play(), Restart(), IsActive(), IsPlaying(), IsBackwards(),
//               SetEase(ease), SetDelay(seconds), SetLoops(count[, mode]),
//               OnComplete(fn), OnStep(fn), and the read-only properties elapsed and duration.
//               The settings (SetEase ... OnStep) return the handle (a new userdata for the same
//               tween), so they chain:
//                 h:SetEase(Ease.OutBack):SetDelay(0.2):OnComplete(function() ... end)
//               OnComplete(nil) and OnStep(nil) clear the function. OnStep replaces the tween's
//               per-step function, also one that a helper set for its own display (SlideTo,
//               the number form of DoSmoothInt, the material blinking).
//   Ease        the easing curves by name: Ease.Linear, Ease.InSine, Ease.OutSine,
//               Ease.InOutSine, ... Ease.InOutBounce (the names of engine::Ease, numbered in its
//               order). SetEase takes one of these values or the same name as a string
//               ("OutBack"); anything else is a script error naming the method.
//   LoopMode    LoopMode.Restart (0) and LoopMode.Yoyo (1), the optional second argument of
//               SetLoops, also accepted by name ("Yoyo"); absent or nil means Restart.

#include <type_traits>

#include "platform/script/lua_types.h"
#include "platform/tween/tween_handle.h"

namespace engine {

class LuaState;

// Tween handles cross the script boundary by value, as owned userdata.
template <>
struct IsScriptClass<TweenHandle> : std::true_type {};

void RegisterTweenBindings(LuaState& state);

}  // namespace engine
