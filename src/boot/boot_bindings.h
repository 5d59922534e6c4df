#pragma once

namespace engine {
class LuaState;
}  // namespace engine

// The boot layer's classes as scripts see them: AppConst, GameManager, CheckResVersion (its
// static entry only), VersionReader and ReferSceneObjects. Registered after the script layer.
void RegisterBootBindings(engine::LuaState& state);
