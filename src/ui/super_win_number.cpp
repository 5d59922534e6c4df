/*
 * Counts a number along a constant-acceleration curve cut into equal time segments, and replaces
 * digits that would change too fast with freely ticking ones. Roll stores the ends and BeginRoll
 * builds the segments, whose average speeds approximate the curve. Update walks them in order
 * through SelectSegment, redraws through ShowWithFakeDigits and finishes with End. The segments
 * must be filled before SelectSegment reads them. The digits in bits carry over from one redraw to
 * the next, and Roll and SetValue clear them.
 */
#include "ui/super_win_number.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/text_format.h"
#include "platform/ui/text.h"

#define ENGINE_LOG_DOMAIN "ui"

namespace {

// Floats in log lines in their shortest exact form ("10", "0.5").
std::string FloatText(float v) {
  return fmt::format("{}", v);
}

// The whole part of a float, held inside the 64-bit range.
std::int64_t Truncate(float v) {
  // The limit lies just below 2^63, since converting a float outside the integer's range is
  // undefined. Clamping would not remove NaN, so that is handled first.
  constexpr float kLimit = 9.2e18f;
  if (std::isnan(v)) return 0;
  return static_cast<std::int64_t>(std::clamp(v, -kLimit, kLimit));
}

std::size_t DigitCount(std::int64_t n) {
  std::size_t d = 0;
  for (; n > 0; n /= 10) ++d;
  return d;
}

}  // namespace

void SuperWinNumber::Awake() {
  if (txt != nullptr) {
    txtId_ = txt->instanceId();
  } else {
    Display();
  }
}

void SuperWinNumber::OnDestroy() {
  isRolling = false;
  txt = nullptr;
  callback = nullptr;
}

engine::Text* SuperWinNumber::Display() {
  if (txt != nullptr) {
    const engine::Component* live = engine().ComponentById(txtId_);
    if (live != static_cast<const engine::Component*>(txt) || live->destroyed()) txt = nullptr;
  }
  if (txt == nullptr) {
    txt = sceneObject().GetComponent<engine::Text>();
    if (txt != nullptr && txt->destroyed()) txt = nullptr;
    txtId_ = txt != nullptr ? txt->instanceId() : 0;
  }
  return txt;
}

void SuperWinNumber::Trace(const std::string& line) {
  if (log) ENGINE_LOG_WARNING(engine().log(), "{}", line);
}

void SuperWinNumber::Show(const std::string& text) {
  if (engine::Text* display = Display()) display->text = text;
}

void SuperWinNumber::RefillPool() {
  randomValuePool.clear();
  for (std::int32_t digit = 0; digit <= 9; ++digit) randomValuePool.push_back(digit);
}

void SuperWinNumber::Roll(std::int64_t begin, std::int64_t end, float time,
                          std::function<void()> onComplete) {
  ENGINE_LOG_WARNING(engine().log(), "{}",
                     engine::FormatTextOf("SuperWinNumber:Roll valueBegin = {0} valueEnd = {1} "
                                          "time = {2}",
                                          begin, end, FloatText(time)));
  bits.clear();
  callback = std::move(onComplete);
  valueBegin = static_cast<float>(begin);
  valueEnd = static_cast<float>(end);
  T = time;
  BeginRoll();
}

void SuperWinNumber::SetValue(std::int64_t value) {
  ENGINE_LOG_WARNING(engine().log(), "{}",
                     engine::FormatTextOf("SuperWinNumber:SetValue {0}", value));
  bits.clear();
  isRolling = false;
  valueBegin = valueEnd = curValue = static_cast<float>(value);
  // Formatted from the integer, since the float copy can lose digits: 16777217 becomes 16777216.
  Show(engine::FormatTextOf("{0:N0}", value));
}

std::string SuperWinNumber::GetCurrentValue() const {
  return std::to_string(Truncate(curValue));
}

void SuperWinNumber::BeginRoll() {
  // Written as a negation so that NaN is refused too; the divisions by T below need a positive
  // time.
  if (!(T > 0.0f)) {
    ENGINE_LOG_ERROR(engine().log(), "时间必须为正数!");
    return;
  }
  bits.clear();
  RefillPool();
  // A curve needs at least one segment, and a redraw at least one frame.
  const std::int32_t count = std::max(segmentCount, 1);
  // Solves valueEnd = valueBegin + V0 * T + A * T * T / 2 for A. With 0 to 1000, V0 = 0, T = 2 and
  // two segments, A is 500; the segments end at 250 and 1000, with average speeds 250 and 750.
  A = (valueEnd - valueBegin - V0 * T) * 2.0f / T / T;
  T1 = T / static_cast<float>(count);
  segments.clear();
  float a = valueBegin;
  float b = V0;
  float s = 0.0f;
  for (std::int32_t k = 0; k < count; ++k) {
    SegmentData& segment = segments.emplace_back();
    segment.Id = k;
    segment.Sa = a;
    segment.Sb = a + b * T1 + 0.5f * A * T1 * T1;
    segment.Ta = s;
    segment.Tb = s + T1;
    segment.V = (segment.Sb - segment.Sa) / T1;
    bitMaxSpeed = static_cast<float>(frameRate / std::max(framePerTick, 1));
    const std::size_t digits = DigitCount(Truncate(segment.Sb));
    float threshold = bitMaxSpeed;
    for (std::size_t p = 0; p < digits; ++p, threshold *= 10.0f) {
      // Digit p changes V / 10^p times a second, so its limit grows tenfold per position. With
      // bitMaxSpeed 10 and V 250, the limits 10, 100 and 1000 make units and tens fake and leave
      // hundreds real.
      segment.fake.push_back(threshold <= segment.V);
      Trace(engine::FormatTextOf("位:{0}\t速度阈值:{1}\t实际速度:{2}", p, FloatText(threshold),
                                 FloatText(segment.V)));
    }
    if (log) PrintSegment(segment);
    a = segment.Sb;
    b += A * T1;
    s += T1;
  }
  SelectSegment(0);
  isRolling = true;
}

void SuperWinNumber::PrintSegment(const SegmentData& segment) {
  std::string text = engine::FormatTextOf(
      "Id\t{0}\nSa\t{1}\nSb\t{2}\nTa\t{3}\nTb\t{4}\nV\t{5}\n", segment.Id, FloatText(segment.Sa),
      FloatText(segment.Sb), FloatText(segment.Ta), FloatText(segment.Tb), FloatText(segment.V));
  for (auto it = segment.fake.rbegin(); it != segment.fake.rend(); ++it) {
    text += *it ? " True" : " False";
  }
  Trace(text);
}

void SuperWinNumber::SelectSegment(std::size_t k) {
  Trace(fmt::format("切换到分段 {}", k));
  curIndex_ = k;
  curSegment = segments[k];
  curValue = curSegment.Sa;
  // Timing starts at the actual switch, not at Ta, so a late frame lengthens the roll instead of
  // skipping part of the curve.
  curSegmentBeginMoment = static_cast<float>(engine().time().time());
}

void SuperWinNumber::Update() {
  if (!isRolling) return;
  if (frameCountdown > 0) {
    --frameCountdown;
  } else {
    const float now = static_cast<float>(engine().time().time());
    curValue = curSegment.Sa + (now - curSegmentBeginMoment) * curSegment.V;
    ShowWithFakeDigits(curValue);
    // This many frames pass without a redraw: 2 means every third frame draws.
    frameCountdown = std::max(framePerTick, 0);
  }
  // At most one segment is passed per update. After the last one, End overwrites any overshoot
  // just drawn in the same call.
  if (curValue >= curSegment.Sb) {
    if (curIndex_ + 1 < segments.size()) {
      SelectSegment(curIndex_ + 1);
    } else {
      End();
    }
  }
}

void SuperWinNumber::ShowWithFakeDigits(float v) {
  const std::int64_t n = Truncate(v);
  const std::size_t d = DigitCount(n);
  while (bits.size() < d) {
    // A new digit starts at a value that no other digit shows, while one is left.
    RefillPool();
    for (const NumberBit& bit : bits) {
      auto found = std::find(randomValuePool.begin(), randomValuePool.end(), bit.value);
      if (found != randomValuePool.end()) randomValuePool.erase(found);
    }
    // With all ten values in use the pool is empty, and size() - 1 below would wrap round.
    if (randomValuePool.empty()) RefillPool();
    std::uniform_int_distribution<std::size_t> pick(0, randomValuePool.size() - 1);
    bits.push_back(NumberBit{randomValuePool[pick(random_)]});
  }
  ints.clear();
  if (n <= 0) ints.push_back(0);
  for (std::int64_t m = n; m > 0; m /= 10) ints.push_back(static_cast<std::int32_t>(m % 10));
  for (std::size_t i = 0; i < d; ++i) {
    // The top two digits are always real: for 12345 with its lower three positions fake, 1 and 2
    // are true and the others tick on from their last values.
    const bool highest = i + 2 >= d;
    const bool fake = i < curSegment.fake.size() && curSegment.fake[i];
    if (!highest && fake) {
      bits[i].Tick();
    } else {
      bits[i].value = ints[i];
    }
  }
  std::int64_t shown = 0;
  for (std::size_t i = d; i-- > 0;) shown = shown * 10 + bits[i].value;
  Show(engine::FormatNumber(shown, "N0"));
}

void SuperWinNumber::End() {
  EndWithoutCallback();
  if (callback) {
    Trace("SuperWinNumber执行回调");
    // Cleared before the call, so a roll started by the function keeps its own function.
    std::exchange(callback, nullptr)();
  }
}

void SuperWinNumber::EndWithoutCallback() {
  Trace("SuperWinNumber结束");
  isRolling = false;
  // Sets the end value itself, as the last curve value may be past it or slightly off through
  // float rounding.
  curValue = valueEnd;
  Show(engine::FormatNumber(static_cast<double>(valueEnd), "N0"));
}
