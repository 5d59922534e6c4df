#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/platform_classes.h"
#include "platform/tween/tweener.h"
#include "support/test_engine.h"
#include "ui/ui_toolkit_classes.h"

namespace ui_testing {

struct LogLine {
  std::string message;
  engine::LogLevel level;
};

// An engine with the platform and toolkit classes described, its tweener, and every log line.
class UiFixture : public ::testing::Test {
 protected:
  // A binary fraction, so the virtual clock and the tweens' progress stay exact.
  static constexpr double kDt = 0.125;

  void SetUp() override {
    engine::RegisterPlatformClasses(engine->classes());
    RegisterUiToolkitClasses(engine->classes());
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, engine::LogLevel level) {
          lines.push_back({message, level});
        });
  }

  engine::Tweener& tweener() { return engine::Tweener::Of(*engine); }
  void Frames(int count, double dt = kDt) {
    for (int i = 0; i < count; ++i) engine->Step(dt);
  }
  // Lines of that level containing the text.
  int Count(const std::string& text, engine::LogLevel level) const {
    int n = 0;
    for (const LogLine& line : lines) {
      n += line.level == level && line.message.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
  }

  engine::testing::TestEngine engine;
  std::vector<LogLine> lines;
};

}  // namespace ui_testing
