#pragma once

// The start-up check of the settings that the engine's own services read later, when they are
// first used: the thread manager's workers, the physics world and the HTTP client. Those
// services fall back to their defaults on a bad value (they may run without the shell), so the
// shell checks the values first and refuses a bad one with exit code 2, as it does for the keys
// it reads itself. The rules are the services' own (README.md, "Settings file").

#include <string_view>

#include "platform/core/engine.h"
#include "platform/core/settings.h"

namespace shell {

// Throws engine::SettingsError "<source>: key '<key>' must be <requirement>", where the source
// is the settings file or the --set override that gave the key.
[[noreturn]] void FailSetting(const engine::Settings& settings, std::string_view key,
                              std::string_view requirement);

// Throws engine::SettingsError naming the key (and the --set override that gave it, if any) for:
//   "threadManager", "http", "physics", "table", "cipher": present but not an object;
//   "threadManager.workers": not a whole number from 1 to 16;
//   "physics.gravity": not a list of 3 finite numbers;
//   "physics.solverIterations": not a whole number of 1 and above;
//   "physics.contactPoolSize": not a whole number from 64 to 1048576;
//   "physics.queriesHitTriggers", "physics.tightPairBounds": not true or false;
//   "physics.splitImpulseThreshold": not a finite number of 0 and above;
//   "physics.splitImpulseErp": not a number above 0 and at most 1;
//   "physics.layerCollisionMatrix": not a matrix of the engine's layers;
//   "http.connectTimeoutSeconds", "http.stallTimeoutSeconds": not a finite number above 0;
//   "http.maxRedirects": not a whole number of 0 and above;
//   "socket", "console", "mail": present but not an object;
//   "socket.connectTimeoutMs": not a whole number of 1 and above;
//   "socket.maxFrameLength": not a whole number from 2 to 65535;
//   "console.enabled": not true or false; "console.maxEntries": not a whole number from 1 to
//   1000000;
//   "mail.port": not a whole number from 0 to 65535; "mail.timeoutSeconds": not from 1 to 3600;
//   "mail.host", "mail.user", "mail.password", "mail.to", "mail.caFile", "mail.subject": not a
//   string; "mail.tls": not "auto", "implicit" or "starttls".
// `engine` supplies the layer names the collision matrix may use.
void CheckServiceSettings(const engine::Settings& settings, const engine::Engine& engine);

}  // namespace shell
