/*
 * Computes the console window's rectangle and the colour of a log line.
 */
#include "diagnostics/screen_log.h"

#include "platform/core/engine.h"

// The margin is taken off twice per axis: a 1920 x 1080 screen gives position (20, 20) and size
// 1880 x 1040.
engine::Rect ScreenLog::WindowRect() const {
  const engine::Screen& screen = engine().screen();
  return engine::Rect{static_cast<float>(kMargin), static_cast<float>(kMargin),
                      static_cast<float>(screen.width() - 2 * kMargin),
                      static_cast<float>(screen.height() - 2 * kMargin)};
}

engine::Color ScreenLog::ColorOf(int logType) {
  switch (logType) {
    case 0:
    case 4:
      return engine::Color{1, 0, 0, 1};
    case 2:
      return engine::Color{1, 1, 0, 1};
    default:
      return engine::Color{1, 1, 1, 1};
  }
}
