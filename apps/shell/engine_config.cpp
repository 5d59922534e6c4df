/*
 * Turns settings and command-line options into checked plain values, then hands them to the engine
 * in two stages. MakeEngineConfig fills the configuration an engine is built from;
 * ReadRuntimeSettings collects values that ApplyRuntimeSettings pushes into an engine that already
 * exists. Scalar lookups carry a default, so a missing key is no error, while an unusable value
 * goes to FailSetting with its key and a phrase for what is accepted. The code after such a call
 * relies on it not returning.
 */
#include "apps/shell/engine_config.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <memory>

#include "apps/shell/settings_check.h"
#include "platform/input/ui_event_system.h"
#include "platform/ui/canvas.h"

namespace shell {
namespace {

int GetIntInRange(const engine::Settings& settings, std::string_view key, int def, int lowest,
                  std::string_view requirement) {
  // The value is held in 64 bits until it is known to fit: 3000000000 is above the int maximum of
  // 2147483647 and is refused here, where a bare cast would change it. The default goes through
  // the same check, so callers must pass one inside their own range.
  const std::int64_t value = settings.GetInt(key, def);
  if (value < lowest || value > std::numeric_limits<int>::max())
    FailSetting(settings, key, requirement);
  return static_cast<int>(value);
}

// A missing or null "layers" gives an empty map. One bad entry ends the whole read, so the caller
// never gets a partly filled map.
std::map<int, std::string> ReadLayers(const engine::Settings& settings) {
  std::map<int, std::string> layers;
  const nlohmann::json* node = settings.Find("layers");
  if (node == nullptr || node->is_null()) return layers;
  if (!node->is_object()) FailSetting(settings, "layers", "an object of layer numbers to names");
  for (const auto& [key, name] : node->items()) {
    const std::string dotted = "layers." + key;
    int layer = -1;
    // from_chars stops at the first character that is not part of the number, so the end is
    // compared too: "8x" yields 8 but leaves the x, and is refused. An empty key comes back as an
    // error, and "-1" parses in full and falls to the range test.
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), layer);
    if (error != std::errc() || end != key.data() + key.size() || layer < 0 || layer > 31) {
      FailSetting(settings, dotted, "a layer number from 0 to 31");
    }
    if (layer == 0 || layer == 5) {
      FailSetting(settings, dotted, "another layer: 0 \"Default\" and 5 \"UI\" are built in");
    }
    if (!name.is_string()) FailSetting(settings, dotted, "a string");
    // Two keys can spell the same number, such as "8" and "08"; emplace keeps the name met first.
    layers.emplace(layer, name.get<std::string>());
  }
  return layers;
}

// A group key such as "screen" may be missing, but when present it must be an object: a dotted
// lookup through anything else would quietly fall back to the defaults.
void RequireObjectOrMissing(const engine::Settings& settings, std::string_view key) {
  const nlohmann::json* node = settings.Find(key);
  if (node != nullptr && !node->is_null() && !node->is_object())
    FailSetting(settings, key, "an object");
}

}  // namespace

engine::EngineConfig MakeEngineConfig(const engine::Settings& settings, const Options& options) {
  engine::EngineConfig config;
  engine::ApplicationConfig& app = config.application;
  app.contentDir = options.contentDir;
  app.dataRoot = options.dataRoot.empty() ? engine::DefaultUserDataRoot() : options.dataRoot;
  app.version = settings.GetString("applicationVersion", app.version);
  app.recordUrls = true;

  // When the command line gives a platform the setting is not read at all, so an unknown name in
  // it goes unreported.
  if (options.platform) {
    app.platform = *options.platform;
  } else {
    const std::string name = settings.GetString("platform", "desktop-player");
    const auto platform = engine::ParsePlatform(name);
    if (!platform) {
      FailSetting(settings, "platform", "desktop-player, desktop-editor, android or iphone");
    }
    app.platform = *platform;
  }

  const std::string reachability = settings.GetString("internetReachability", "local-network");
  const auto parsed = engine::ParseReachability(reachability);
  if (!parsed) FailSetting(settings, "internetReachability", "none, local-network or carrier");
  app.reachability = *parsed;

  config.tags = settings.GetStringList("tags");
  config.layers = ReadLayers(settings);
  return config;
}

// Starts from the defaults in RuntimeSettings and hands each to its lookup. A group must pass its
// object check before its dotted keys are read.
RuntimeSettings ReadRuntimeSettings(const engine::Settings& settings) {
  RuntimeSettings runtime;
  RequireObjectOrMissing(settings, "screen");
  RequireObjectOrMissing(settings, "log");
  runtime.targetFrameRate = GetIntInRange(settings, "targetFrameRate", runtime.targetFrameRate, -1,
                                          "-1 or a frame rate of 1 and above");
  // The range check above starts at -1 and so lets 0 through, which needs this separate refusal.
  if (runtime.targetFrameRate == 0) {
    FailSetting(settings, "targetFrameRate", "-1 or a frame rate of 1 and above");
  }
  runtime.screenWidth = GetIntInRange(settings, "screen.width", runtime.screenWidth, 1,
                                      "a width of 1 pixel and above");
  runtime.screenHeight = GetIntInRange(settings, "screen.height", runtime.screenHeight, 1,
                                       "a height of 1 pixel and above");
  runtime.logEnabled = settings.GetBool("log.enabled", runtime.logEnabled);
  RequireObjectOrMissing(settings, "input");
  const double threshold = settings.GetDouble("input.dragThreshold", runtime.dragThreshold);
  // Written as "not inside the range" so that NaN, for which both comparisons are false, is
  // refused as well.
  if (!(threshold >= 0.0 && threshold <= 1000.0)) {
    FailSetting(settings, "input.dragThreshold", "a distance of 0 to 1000 pixels");
  }
  runtime.dragThreshold = static_cast<float>(threshold);
  runtime.dragThresholdScalesWithDpi =
      settings.GetBool("input.dragThresholdScalesWithDpi", runtime.dragThresholdScalesWithDpi);
  RequireObjectOrMissing(settings, "ui");
  runtime.uiDesignWidth = GetIntInRange(settings, "ui.designWidth", runtime.uiDesignWidth, 0,
                                        "0 (none) or a width of 1 pixel and above");
  runtime.uiDesignHeight = GetIntInRange(settings, "ui.designHeight", runtime.uiDesignHeight, 0,
                                         "0 (none) or a height of 1 pixel and above");
  // Both zero or both set passes. With 1080 by 0 the two tests differ, and the error names
  // "ui.designHeight", the side left at 0.
  if ((runtime.uiDesignWidth == 0) != (runtime.uiDesignHeight == 0)) {
    FailSetting(settings, runtime.uiDesignWidth == 0 ? "ui.designWidth" : "ui.designHeight",
                "set together with the other side of the design size");
  }
  return runtime;
}

// Does no checking of its own: the ranges hold because ReadRuntimeSettings enforced them.
void ApplyRuntimeSettings(engine::Engine& engine, const RuntimeSettings& runtime) {
  engine.time().SetTargetFrameRate(runtime.targetFrameRate);
  engine.screen().SetSize(runtime.screenWidth, runtime.screenHeight);
  engine.log().SetEnabled(runtime.logEnabled);
  auto& ui = engine.Service<engine::UiEventSystem>();
  ui.dragThreshold = runtime.dragThreshold;
  ui.scaleDragThresholdWithDpi = runtime.dragThresholdScalesWithDpi;
  // Covering canvases laid out for the design size fit a window of another size whole.
  engine.SetService(std::make_shared<engine::CanvasDesignSize>(
      engine::CanvasDesignSize{runtime.uiDesignWidth, runtime.uiDesignHeight}));
}

}  // namespace shell
