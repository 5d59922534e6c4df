#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform_classes.h"
#include "platform/tween/tweener.h"
#include "support/test_engine.h"

namespace engine::testing {

// An engine with the platform classes, its tweener and a record of the error lines logged.
class TweenFixture : public ::testing::Test {
 protected:
  // Binary fractions keep the virtual clock exact.
  static constexpr double kDt = 0.125;

  void SetUp() override {
    RegisterPlatformClasses(engine->classes());
    engine->log().AddReceiver(
        [this](const std::string& message, const std::string&, LogLevel level) {
          if (level == LogLevel::Error || level == LogLevel::Exception) errors.push_back(message);
        });
  }

  Tweener& tweener() { return engine->Service<Tweener>(); }
  void Frames(int count, double dt = kDt) {
    for (int i = 0; i < count; ++i) engine->Step(dt);
  }

  TestEngine engine;
  std::vector<std::string> errors;
};

}  // namespace engine::testing
