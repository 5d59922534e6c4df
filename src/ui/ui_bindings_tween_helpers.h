#pragma once

namespace engine {
class LuaState;
}  // namespace engine

// The ui folder's tween helpers for scripts (AniHelper, AnimHelper,
// Com.Zq.Utils.ValueTweenHelper) and the Direction values of the one-axis scale. Part of
// RegisterUiBindings, which calls it; not a registrar of its own.
void RegisterUiTweenHelperBindings(engine::LuaState& state);
