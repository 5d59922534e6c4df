#pragma once

// The console settings holder: settings that scripts read and write, no behaviour. One
// instance per engine (the first one; later copies destroy their own object).

#include <string>

#include "common/my_game_singleton.h"
#include "platform/math/color.h"
#include "platform/math/rect.h"

class ScreenLog : public MyGame::Components::Singleton<ScreenLog> {
 public:
  int toggleKey = 113;  // the key code of Q
  bool shakeToOpen = true;
  float shakeAcceleration = 10.0f;
  bool restrictLogCount = false;
  int maxLogs = 1000;

  static constexpr const char* kWindowTitle = "Console";
  static constexpr int kMargin = 20;
  static constexpr const char* kClearLabel = "Clear";
  static constexpr const char* kCloseLabel = "Close";
  static constexpr const char* kCollapseLabel = "Collapse";
  static constexpr const char* kClearTip = "Clear the contents of the console.";
  static constexpr const char* kCloseTip = "Close the contents of the console.";
  static constexpr const char* kCollapseTip = "Hide repeated messages.";

  // The title bar, and the window inset by the margin from every screen edge.
  static engine::Rect TitleBarRect() { return engine::Rect{0, 0, 100, 20}; }
  engine::Rect WindowRect() const;
  // Error and exception red, warning yellow, log and assert white (by the console's log type
  // numbers: 0 error, 1 assert, 2 warning, 3 log, 4 exception).
  static engine::Color ColorOf(int logType);

  // Does nothing.
  static void LogError(const std::string& /*message*/) {}
};
