#pragma once

namespace engine {
class LuaState;
}  // namespace engine

// The UI toolkit's classes as scripts see them: the timer service Com.Zq.Utils.TimerTools, the
// tween helpers AniHelper, AnimHelper and Com.Zq.Utils.ValueTweenHelper with the Direction
// values of the one-axis scale (ui_bindings_tween_helpers.cpp), the rolling counters RollNum
// and RollingNumber, and the scrolling lists (ui_bindings_scrolling_lists.cpp). Registered after
// the boot layer and the engine's Tween class.
void RegisterUiBindings(engine::LuaState& state);
