#pragma once

// Turns the settings file (with its overrides) and the command line into the engine's
// configuration. The keys are listed in README.md, "Settings file".

#include <filesystem>

#include "apps/shell/options.h"
#include "platform/core/engine.h"
#include "platform/core/settings.h"

namespace shell {

// The settings read after the engine exists, applied with ApplyRuntimeSettings.
struct RuntimeSettings {
  // -1 lets the driver use its default rate (60).
  int targetFrameRate = 60;
  int screenWidth = 1080;
  int screenHeight = 1920;
  bool logEnabled = true;
  // The UI's drag threshold in pixels, and whether it grows with the screen's dpi (as pixels
  // at 160 dpi).
  float dragThreshold = 10.0f;
  bool dragThresholdScalesWithDpi = false;
  // The screen size the UI is laid out for; 0 for none (canvases then take screen pixels).
  int uiDesignWidth = 0;
  int uiDesignHeight = 0;
};

// The engine configuration: application version, platform (--platform wins over "platform"),
// reachability, tags and layers; the content folder is `options.contentDir` (the caller resolves
// the built-in folder first) and the data root is --data-root or engine::DefaultUserDataRoot().
// URL requests are recorded, not opened: this release has no window to return to.
// Throws engine::SettingsError naming the key for a value of the wrong type or out of range: an
// unknown platform or reachability name, a layer key that is not a number from 0 to 31, a layer
// that renames the built-in 0 ("Default") or 5 ("UI"), or a layer name that is not a string.
engine::EngineConfig MakeEngineConfig(const engine::Settings& settings, const Options& options);

// "targetFrameRate" (-1, or 1 and above), "screen.width" / "screen.height" (1 and above),
// "log.enabled", "input.dragThreshold" (0 to 1000 pixels), "input.dragThresholdScalesWithDpi" and
// "ui.designWidth" / "ui.designHeight" (0 for none, or 1 and above, both or neither).
// Throws engine::SettingsError like MakeEngineConfig.
RuntimeSettings ReadRuntimeSettings(const engine::Settings& settings);

void ApplyRuntimeSettings(engine::Engine& engine, const RuntimeSettings& runtime);

}  // namespace shell
