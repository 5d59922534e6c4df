#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "ui/number_bit.h"
#include "ui/segment_data.h"

namespace engine {
class Text;
}

// The big-win counter on a UI text widget of its scene object. It rolls from valueBegin to
// valueEnd in T seconds of game time with constant acceleration A from the start speed V0, over
// segmentCount segments of equal duration T1. Within a segment the value rises linearly at the
// segment's average speed, and the display is redrawn once every framePerTick + 1 frames.
//
// Digits that would have to change by more than one step per redraw (the segment's speed is at
// least bitMaxSpeed x 10^position, bitMaxSpeed being frameRate / framePerTick) are faked: they
// tick 0, 1, ..., 9, 0 on every redraw instead of showing their true value. The two highest
// digits always show their true value, and the end shows valueEnd itself, so the count visibly
// settles. Values are floats: beyond 16,777,216 the shown end is the float nearest to the value.
//
// Log lines: Roll and SetValue always write theirs at warning level, a non-positive time its
// error line; the trace lines (digit thresholds, segment switches and prints, the end and the
// completion call) only when `log` is set, at warning level.
//
// Not registered for scripts; these public operations are its interface. Main thread only.
class SuperWinNumber : public engine::Component {
 public:
  bool log = false;
  std::int32_t segmentCount = 5;
  float valueBegin = 0.0f;
  float valueEnd = 0.0f;
  float T = 0.0f;   // total duration in seconds
  float V0 = 0.0f;  // speed at the start, units per second
  float A = 0.0f;   // constant acceleration, computed
  float T1 = 0.0f;  // duration of one segment, computed
  std::int32_t frameRate = 60;
  std::int32_t framePerTick = 2;
  std::int32_t frameCountdown = 0;
  std::vector<SegmentData> segments;
  SegmentData curSegment;
  float curValue = 0.0f;
  float curSegmentBeginMoment = 0.0f;
  bool isRolling = false;
  engine::Text* txt = nullptr;
  float bitMaxSpeed = 0.0f;
  std::vector<NumberBit> bits;  // index 0 = units
  std::function<void()> callback;
  std::vector<std::int32_t> ints;  // scratch: the true digits, index 0 = units
  std::vector<std::int32_t> randomValuePool;

  // Logs "SuperWinNumber:Roll valueBegin = {0} valueEnd = {1} time = {2}", clears the digits,
  // stores callback and the values (as floats) and begins the roll. A time that is not positive
  // logs "时间必须为正数!" at error level and starts nothing; callback stays stored, uncalled.
  void Roll(std::int64_t valueBegin, std::int64_t valueEnd, float time,
            std::function<void()> callback);
  // Logs "SuperWinNumber:SetValue {0}", clears the digits, stops and shows the value ("N0").
  void SetValue(std::int64_t value);
  // Stops where it is.
  void Stop() { isRolling = false; }
  // Ends the roll: shows valueEnd, then calls the completion function once.
  void StopToEnd() { End(); }
  // Ends the roll without calling the completion function.
  void StopToEndWithoutCallback() { EndWithoutCallback(); }
  // curValue truncated to a whole number, in plain decimal digits.
  std::string GetCurrentValue() const;

  // Seeds the draw of the new digits' start values; the same seed gives the same display.
  void SetRandomSeed(std::uint32_t seed) { random_.seed(seed); }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  // The display while it is alive, else null; looked up on the scene object while missing.
  engine::Text* Display();
  void BeginRoll();
  void SelectSegment(std::size_t k);
  void ShowWithFakeDigits(float v);
  void Show(const std::string& text);
  void End();
  void EndWithoutCallback();
  void Trace(const std::string& line);
  void PrintSegment(const SegmentData& segment);
  void RefillPool();

  int txtId_ = 0;
  std::size_t curIndex_ = 0;
  std::minstd_rand random_{std::random_device{}()};
};
