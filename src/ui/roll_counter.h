#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/component.h"
#include "platform/math/color.h"

namespace engine {
class Text;
class TextMesh;
}  // namespace engine

// A counter that rolls a whole number upwards on a text component of its own scene object: by
// duration, by speed or with constant acceleration from rest. RollNum (a UI text widget) and
// RollingNumber (a 3D text mesh, shown with a "$" in front) are this counter; TextComponent is
// the display's class, which has `text`, `color` and a transform.
//
// Step, every frame while rolling, on game time t (scaled, frozen at time scale 0):
//   - while currentValue is below targetValue: currentValue = startValue + rollSpeed * e, or
//     startValue + rollAcc * e * e / 2 for an accelerating roll (e = t - startTime), and the
//     text is updated; a value past the target is shown as it is, and the next step ends;
//   - otherwise currentValue = targetValue, the roll stops, the text is updated and the stored
//     completion function, if any, is cleared and then called.
// So a roll only counts upwards; one that starts at or above its target ends on its first step.
//
// Text update: currentValue to the nearest whole number, grouped by thousands ("N0") with
// thousandComma, else plain ("0"), after the prefix. When the shown text changes the change
// function (if set) is called first. With autoScale the display's local scale becomes
// (scaleSmall, scaleSmall, 1) when the number (without the prefix) has more than maxLengthLarge
// characters, else (scaleLarge, scaleLarge, 1).
//
// The display is found on the same scene object when the component awakes (unless the scene set
// textComp before) and looked up again by the roll, SetValue and stop operations while it is
// missing; a display that is destroyed counts as missing.
// Callbacks are plain functions here; the binding layer adapts script functions to them.
// Main thread only.
template <class TextComponent>
class RollCounter : public engine::Component {
 public:
  // Settings of the scene object.
  bool autoScale = false;
  std::int32_t maxLengthLarge = 0;
  float scaleSmall = 1.0f;
  float scaleLarge = 1.0f;
  bool thousandComma = true;
  TextComponent* textComp = nullptr;
  // Roll state.
  bool isRolling = false;
  std::int64_t targetValue = 0;
  double currentValue = 0.0;
  bool seperator = false;  // stored by SetSeparator; no display rule reads it
  double rollSpeed = 0.0;  // units per second of a linear roll
  std::function<void()> callbackOnComplete;
  std::function<void()> callbackOnChange;
  float startTime = 0.0f;  // game time at which the roll started
  double startValue = 0.0;
  double rollAcc = 0.0;  // units per second squared of an accelerating roll
  bool isRollByAcc = false;

  // Stops any roll, sets the target and current value and shows it; the completion function is
  // neither called nor dropped.
  void SetValue(std::int64_t value);
  std::int64_t GetValue() const { return targetValue; }
  double GetCurrentValue() const { return currentValue; }
  // Each start replaces the target, the start and the completion function at once; none of
  // them updates the text, the first step does. A time that is not positive makes the roll end
  // on its first steps, at the target.
  // Linear roll from startNum (which also becomes the current value) to value in time seconds.
  void RollByTime(double startNum, std::int64_t value, float time, std::function<void()> callback);
  // Linear roll from startNum at speed units per second; the current value is left as it is.
  void RollBySpeed(double startNum, std::int64_t value, float speed,
                   std::function<void()> callback);
  // Roll from startNum that starts at speed 0 and accelerates evenly so as to reach value after
  // time seconds; the current value is left as it is.
  void RollByTimeAcc(double startNum, std::int64_t value, float time,
                     std::function<void()> callback);
  // Stops where it is; the completion function stays stored and is not called.
  void Stop();
  // Stops, shows the target value and calls the completion function (clearing it first).
  void StopToEnd();
  // Stops and shows the target value; the completion function stays stored.
  void StopToEndWithoutCallback();
  bool IsRolling() const { return isRolling; }
  void SetCallbackOnChange(std::function<void()> callback) {
    callbackOnChange = std::move(callback);
  }
  void SetSeparator(bool flag) { seperator = flag; }
  // The display's colour; GetColor answers white while there is no display.
  void SetColor(engine::Color color);
  engine::Color GetColor();
  // Grey (0.5, 0.5, 0.5, 1) and white.
  void SetDisableState() { SetColor(engine::Color(0.5f, 0.5f, 0.5f, 1.0f)); }
  void SetEnableState() { SetColor(engine::Color::white()); }
  // The display's text itself, without formatting or prefix; "" while there is no display.
  std::string text() const;
  void SetText(std::string value);

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 protected:
  // `prefix` goes in front of every formatted number.
  explicit RollCounter(std::string prefix) : prefix_(std::move(prefix)) {}

 private:
  // The display while it is alive, else null; Display also forgets a destroyed one.
  TextComponent* LiveDisplay() const;
  TextComponent* Display();
  // Looks the display up on the scene object while it is missing; true when there is one.
  bool FindText();
  void UpdateText();
  void BeginRoll(double startNum, std::int64_t value, std::function<void()> callback);

  std::string prefix_;
  int textId_ = 0;  // instance id of textComp, to notice when it is destroyed
};

extern template class RollCounter<engine::Text>;
extern template class RollCounter<engine::TextMesh>;
