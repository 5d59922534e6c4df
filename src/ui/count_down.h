#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/component.h"

namespace engine {
class Text;
}

enum class COUNT_DOWN_MODE {
  MODE_HOUR_MINUTE_SECOND = 0,
  MODE_SECOND_ONLY = 1,
};

// A wall-clock countdown shown on a text widget of the same scene object (found at start).
//
// BeginCountDown(seconds) fixes the end; from then on, every frame in which the wall clock's
// seconds field has changed, the display shows the whole time left: "HH:mm:ss" (hours within a
// day, whole days are not shown) or, in MODE_SECOND_ONLY, the seconds within the minute as two
// digits. When the time left turns negative the countdown ends: the callback is called once and
// dropped, "...倒计时结束!" is logged and the text keeps its last value. BeginCountDown while
// counting restarts with the new end.
//
// The clock reads whole seconds since the epoch (shown in local time); the true time lies
// inside the second read, so during second S the whole seconds left are end - S - 1: a count of
// 3725 shows 01:02:04 in its first second, 00:00:00 in its last one and ends in the second the
// end falls in. Tests set `clock` to drive the countdown.
//
// The callback is a plain function here; the script binding wires Lua functions to it later.
class CountDown : public engine::Component {
 public:
  engine::Text* txtCountDown = nullptr;
  bool counting = false;
  std::int64_t startTime = 0;
  std::int64_t endTime = 0;
  std::int64_t nowTime = 0;
  std::chrono::seconds timeLeft{0};
  std::function<void()> callback;  // dropped when the component is destroyed
  COUNT_DOWN_MODE mode = COUNT_DOWN_MODE::MODE_HOUR_MINUTE_SECOND;
  // The wall clock: seconds since the epoch.
  std::function<std::int64_t()> clock = [] {
    return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
  };

  void BeginCountDown(std::int32_t durationSeconds);
  void SetCallback(std::function<void()> function) { callback = std::move(function); }

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // "yyyy/MM/dd HH:mm:ss" and the default date-time text "MM/dd/yyyy HH:mm:ss", local time.
  static std::string FormatDateTime(std::int64_t secondsSinceEpoch);
  static std::string FormatDefaultDateTime(std::int64_t secondsSinceEpoch);

 private:
  void UpdateDisplay();
};
