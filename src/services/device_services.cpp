/*
 * Gives scripts the system clipboard and control over the screen orientation. Clipboard calls go
 * through ClipboardOf, which installs a clipboard service when the engine has none. Orientation
 * calls go through Orient, which prefers the window's sink and otherwise resizes the engine's
 * screen; GetDeviceAspectRatio reads that same screen, so its result can change after a switch.
 */
#include "services/device_services.h"

#include <algorithm>
#include <memory>

#include "platform/core/engine.h"
#include "platform/sdk/device_services.h"

#define ENGINE_LOG_DOMAIN "services"

namespace {

engine::Clipboard& ClipboardOf(engine::Engine& engine) {
  if (auto* clipboard = engine.FindService<engine::Clipboard>()) return *clipboard;
  auto made = std::make_shared<engine::SdlClipboard>();
  // A clipboard that is not ready is installed all the same, so later calls find it instead of
  // making another.
  if (!made->ready()) ENGINE_LOG_ERROR(engine.log(), "the system clipboard is not available");
  // Taken before the move, which empties made; the object lives on in the engine's service.
  engine::Clipboard& ref = *made;
  engine.SetService<engine::Clipboard>(std::move(made));
  return ref;
}

void Orient(engine::Engine& engine, engine::ScreenOrientation orientation) {
  if (auto* sink = engine.FindService<engine::ScreenOrientationSink>()) {
    sink->SetOrientation(orientation);
    return;
  }
  // Sorting the sides first makes repeated calls harmless: 1920x1080 becomes 1080x1920 for
  // portrait, and a second portrait call leaves it so.
  engine::Screen& screen = engine.screen();
  const int longSide = std::max(screen.width(), screen.height());
  const int shortSide = std::min(screen.width(), screen.height());
  if (orientation == engine::ScreenOrientation::Portrait) {
    screen.SetSize(shortSide, longSide);
  } else {
    screen.SetSize(longSide, shortSide);
  }
}

}  // namespace

void PlatformTool::CopyTextToClipboard(engine::Engine& engine, const std::string& text) {
  if (!ClipboardOf(engine).SetText(text)) {
    ENGINE_LOG_ERROR(engine.log(), "the text could not be put on the clipboard");
  }
}

std::string PlatformTool::GetTextOnClipboard(engine::Engine& engine) {
  return ClipboardOf(engine).GetText();
}

void ScreenManager::SetScreenPortrait(engine::Engine& engine) {
  ENGINE_LOG_INFO(engine.log(), "切到竖屏");
  Orient(engine, engine::ScreenOrientation::Portrait);
}

void ScreenManager::SetScreenLandscape(engine::Engine& engine) {
  ENGINE_LOG_INFO(engine.log(), "切到横屏");
  // The left variant matters to a sink; the fallback treats anything but Portrait as landscape.
  Orient(engine, engine::ScreenOrientation::LandscapeLeft);
}

float ScreenManager::GetDesignAspectRatio(engine::Engine& engine) {
  ENGINE_LOG_INFO(engine.log(), "设计长[{1}] 设计宽[{2}] 设计长宽比[{0}]", kDesignAspectRatio,
                  kDesignWidth, kDesignHeight);
  return kDesignAspectRatio;
}

float ScreenManager::GetDeviceAspectRatio(engine::Engine& engine) {
  const float width = static_cast<float>(engine.screen().width());
  const float height = static_cast<float>(engine.screen().height());
  // Width over height, so a 1080x1920 portrait screen gives 0.5625, below 1.
  const float ratio = width / height;
  ENGINE_LOG_INFO(engine.log(), "实际长[{1}] 实际宽[{2}] 实际长宽比[{0}]", ratio, width, height);
  return ratio;
}
