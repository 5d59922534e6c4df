#pragma once

namespace engine {
class LuaState;
}  // namespace engine

// The script layer's classes as scripts see them: Util, LuaManager (with the small LuaState
// class its `lua` property hands out), LuaHttpRequest (with the HttpRequest holder of its
// `request` field) and ResourceManager (whose AssetBundleInfo records cross as opaque handles).
// Registered after the engine surface, before the boot layer.
void RegisterScriptBindings(engine::LuaState& state);
