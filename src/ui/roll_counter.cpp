/*
 * Rolls a number from a start value up to a target and writes it to a text component. The roll
 * starters share BeginRoll and then set a speed or an acceleration; Update recomputes the value
 * from the time since startTime instead of adding up steps, so errors do not pile up from frame to
 * frame. Formatted output goes through UpdateText, which checks the display but does not search
 * for a missing one, so operations such as SetValue call FindText first.
 */
#include "ui/roll_counter.h"

#include <cmath>
#include <utility>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/text_format.h"
#include "platform/core/transform.h"
#include "platform/render/text_mesh.h"
#include "platform/ui/text.h"

// Asks the engine by id before using textComp, which may point to a component already gone; until
// then the pointer is compared only as an address. A textComp changed without its textId_ fails
// the comparison and counts as missing.
template <class TextComponent>
TextComponent* RollCounter<TextComponent>::LiveDisplay() const {
  if (textComp == nullptr) return nullptr;
  const engine::Component* live = engine().ComponentById(textId_);
  if (live != static_cast<const engine::Component*>(textComp) || live->destroyed()) return nullptr;
  return textComp;
}

template <class TextComponent>
TextComponent* RollCounter<TextComponent>::Display() {
  textComp = LiveDisplay();
  return textComp;
}

template <class TextComponent>
bool RollCounter<TextComponent>::FindText() {
  if (Display() == nullptr) {
    textComp = sceneObject().template GetComponent<TextComponent>();
    if (textComp != nullptr && textComp->destroyed()) textComp = nullptr;
    textId_ = textComp != nullptr ? textComp->instanceId() : 0;
  }
  return textComp != nullptr;
}

template <class TextComponent>
void RollCounter<TextComponent>::Awake() {
  // A display set by the scene is taken as it is; its id lets later calls notice its end.
  if (textComp != nullptr) {
    textId_ = textComp->instanceId();
  } else {
    FindText();
  }
}

template <class TextComponent>
void RollCounter<TextComponent>::OnDestroy() {
  isRolling = false;
  textComp = nullptr;
  callbackOnComplete = nullptr;
}

template <class TextComponent>
void RollCounter<TextComponent>::SetValue(std::int64_t value) {
  FindText();
  isRolling = false;
  targetValue = value;
  currentValue = static_cast<double>(value);
  UpdateText();
}

template <class TextComponent>
void RollCounter<TextComponent>::BeginRoll(double startNum, std::int64_t value,
                                           std::function<void()> callback) {
  FindText();
  callbackOnComplete = std::move(callback);
  targetValue = value;
  startTime = static_cast<float>(engine().time().time());
  startValue = startNum;
  isRolling = true;
}

template <class TextComponent>
void RollCounter<TextComponent>::RollByTime(double startNum, std::int64_t value, float time,
                                            std::function<void()> callback) {
  BeginRoll(startNum, value, std::move(callback));
  currentValue = startNum;
  // From 100 to 400 in 2 seconds gives 150 per second. Zero time over a rising range gives
  // infinity, which Update replaces with the target.
  rollSpeed = (static_cast<double>(value) - startNum) / time;
  isRollByAcc = false;
}

template <class TextComponent>
void RollCounter<TextComponent>::RollBySpeed(double startNum, std::int64_t value, float speed,
                                             std::function<void()> callback) {
  BeginRoll(startNum, value, std::move(callback));
  rollSpeed = speed;
  isRollByAcc = false;
}

template <class TextComponent>
void RollCounter<TextComponent>::RollByTimeAcc(double startNum, std::int64_t value, float time,
                                               std::function<void()> callback) {
  BeginRoll(startNum, value, std::move(callback));
  rollSpeed = 0.0;
  const double t = time;
  // Solves distance = acc * t * t / 2 for acc: 0 to 100 in 2 seconds gives 50, so the value is 25
  // after 1 second and 100 after 2.
  rollAcc = (static_cast<double>(value) - startNum) * 2.0 / (t * t);
  isRollByAcc = true;
}

template <class TextComponent>
void RollCounter<TextComponent>::Stop() {
  FindText();
  isRolling = false;
}

template <class TextComponent>
void RollCounter<TextComponent>::StopToEndWithoutCallback() {
  FindText();
  isRolling = false;
  currentValue = static_cast<double>(targetValue);
  UpdateText();
}

// Also calls a function left stored by Stop, even when no roll is running.
template <class TextComponent>
void RollCounter<TextComponent>::StopToEnd() {
  StopToEndWithoutCallback();
  // Cleared before the call, so a roll started by the function keeps its own function.
  if (auto done = std::exchange(callbackOnComplete, nullptr)) done();
}

template <class TextComponent>
void RollCounter<TextComponent>::Update() {
  if (!isRolling) return;
  const double target = static_cast<double>(targetValue);
  // RollBySpeed and RollByTimeAcc leave currentValue alone, so the first test sees the earlier
  // value: with 500 left over and a target of 300 the roll ends on this step.
  if (currentValue < target) {
    const double e = engine().time().time() - static_cast<double>(startTime);
    // With an infinite speed, e = 0 gives NaN and a later e gives infinity; the isfinite test
    // catches both.
    double value = isRollByAcc ? startValue + rollAcc * e * e * 0.5 : startValue + rollSpeed * e;
    // A roll over no time (its speed or acceleration is infinite) is at its target at once.
    if (!std::isfinite(value)) value = target;
    currentValue = value;
    UpdateText();
    return;
  }
  currentValue = target;
  // Goes false before the completion function runs, because that function may start a new roll,
  // which must stay on.
  isRolling = false;
  UpdateText();
  if (auto done = std::exchange(callbackOnComplete, nullptr)) done();
}

template <class TextComponent>
void RollCounter<TextComponent>::UpdateText() {
  if (Display() == nullptr) return;
  const std::string number = engine::FormatNumber(currentValue, thousandComma ? "N0" : "0");
  std::string shown = prefix_ + number;
  if (shown != textComp->text && callbackOnChange) {
    callbackOnChange();
    // The change function may have destroyed the display or taken it away.
    if (Display() == nullptr) return;
  }
  textComp->text = std::move(shown);
  if (autoScale) {
    // Separators count as characters: 1234 shown as 1,234 has five, so a maxLengthLarge of 4 picks
    // scaleSmall.
    const float s =
        static_cast<std::int64_t>(number.size()) > maxLengthLarge ? scaleSmall : scaleLarge;
    textComp->transform().SetLocalScale(engine::Vector3(s, s, 1.0f));
  }
}

template <class TextComponent>
void RollCounter<TextComponent>::SetColor(engine::Color color) {
  if (FindText()) textComp->color = color;
}

template <class TextComponent>
engine::Color RollCounter<TextComponent>::GetColor() {
  return FindText() ? textComp->color : engine::Color::white();
}

template <class TextComponent>
std::string RollCounter<TextComponent>::text() const {
  const TextComponent* display = LiveDisplay();
  return display != nullptr ? display->text : std::string();
}

template <class TextComponent>
void RollCounter<TextComponent>::SetText(std::string value) {
  if (FindText()) textComp->text = std::move(value);
}

// The member bodies are visible only in this file, so a further display class needs its own
// instantiation here.
template class RollCounter<engine::Text>;
template class RollCounter<engine::TextMesh>;
