#pragma once

namespace engine {
class LuaState;
}  // namespace engine

// The scrolling lists for scripts: Axis, PointerEventData (what the drag handlers take),
// AutoScrollWindow, InfiniteScroller, ScrollRectDragListener and ScrollReuse. Part of
// RegisterUiBindings, which calls it; not a registrar of its own.
void RegisterUiScrollingListBindings(engine::LuaState& state);
