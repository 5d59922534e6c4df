#pragma once

namespace engine {

class LuaState;

// The engine surface for scripts: scene objects, transforms, components and the widgets' values,
// time, the application, assets. Registered in every state before the shell's own classes.
void RegisterEngineBindings(LuaState& state);

}  // namespace engine
