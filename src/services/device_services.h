#pragma once

#include <string>

namespace engine {
class Engine;
}

// The system clipboard for scripts (engine::Clipboard, an SdlClipboard made on first use).
class PlatformTool {
 public:
  PlatformTool() = delete;
  static void CopyTextToClipboard(engine::Engine& engine, const std::string& text);
  static std::string GetTextOnClipboard(engine::Engine& engine);
};

// The screen orientation and the design and device aspect ratios. A switch goes to the
// engine's ScreenOrientationSink (the window) when there is one, else the engine's screen size
// is turned around so that its long side follows the orientation.
class ScreenManager {
 public:
  ScreenManager() = delete;
  static constexpr int kDesignWidth = 1920;
  static constexpr int kDesignHeight = 1080;
  static constexpr float kDesignAspectRatio = 1.7777778f;

  static void SetScreenPortrait(engine::Engine& engine);
  static void SetScreenLandscape(engine::Engine& engine);
  static float GetDesignAspectRatio(engine::Engine& engine);
  static float GetDeviceAspectRatio(engine::Engine& engine);
};
