#pragma once

namespace engine {
class Engine;
}  // namespace engine

// Registers the framework command "StartUp" in the engine's manager registry. The command:
//   1. checks the environment (Util::CheckEnvironment) and stops when it fails;
//   2. puts an engine::AppView on the scene object "GlobalGenerator", when there is one and it
//      has none yet;
//   3. registers the command "DispatchMessage": a socket event goes to the script function
//      Network.OnSocket (SocketManager::CallScripts), and every message to the registry's views;
//   4. makes the managers on the registry's host "GameManager", each under its name:
//      "LuaManager", "SoundManager", "TimeManager", "SocketManager", "ResourceManager",
//      "ThreadManager", "ObjectPoolManager", "GameManager", "Com.Zq.Utils.TimerTools".
// Sending it again makes nothing twice: registered managers are kept.
void RegisterStartUpCommand(engine::Engine& engine);
