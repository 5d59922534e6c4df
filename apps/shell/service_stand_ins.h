#pragma once

namespace engine {
class Engine;
class Settings;
}  // namespace engine

namespace shell {

// Installs the desktop stand-ins of the vendor SDKs as the engine's services: ads, store,
// analytics and messaging, attribution, social login, help desk, notifications. Those that talk
// to the game server use "services.serverUrl", by default the game server of AppConst (so the
// local game server serves them). Throws SettingsError for malformed "services.*" settings.
void InstallServiceStandIns(engine::Engine& engine, const engine::Settings& settings);

}  // namespace shell
