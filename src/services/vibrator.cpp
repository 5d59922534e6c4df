/*
 * Moves the scene object to a random offset once per period while a shake runs, inside a range
 * that depends on the elapsed time. StartVibration copies a preset into the working fields, and
 * ResetData derives the period and ramp slopes from them, so that order matters. Update then does
 * the moves and ends the shake.
 */
#include "services/vibrator.h"

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/core/transform.h"
#include "script/util.h"

#define ENGINE_LOG_DOMAIN "services"

void Vibrator::Start() {
  if (frequency == 0.0f) {
    ENGINE_LOG_ERROR(engine().log(), "震动参数错误:震动频率不能为零!");
  } else {
    ResetData();
  }
}

void Vibrator::LoadParameter(int level) {
  // Levels count from 1: with three presets, 1 to 3 are valid. Testing for less than 1 first keeps
  // a negative level out of the unsigned cast.
  if (level < 1 || static_cast<std::size_t>(level) > parameters.size() ||
      parameters[static_cast<std::size_t>(level - 1)] == nullptr) {
    ENGINE_LOG_ERROR(engine().log(), "参数不存在! {}", level);
    return;
  }
  const VibrationParameter& p = *parameters[static_cast<std::size_t>(level - 1)];
  frequency = p.frequency;
  amplitude = p.amplitude;
  fade_in_time = p.fade_in_time;
  fade_out_time = p.fade_out_time;
  vibration_time = p.vibration_time;
}

void Vibrator::StartVibration(int level) {
  LoadParameter(level);
  ResetData();
  is_vibrating = true;
}

void Vibrator::StopVibration() {
  is_vibrating = false;
  ResetData();
}

void Vibrator::ResetData() {
  time_count = 0.0f;
  vibrate_count = 0;
  // A frequency of 4 gives a period of 0.25, so the first move comes at 0.25 s, not at once.
  period = 1.0f / frequency;
  next_moment = period;
  amplitude_now = {0.0f, 0.0f};
  transform().SetLocalPosition({0.0f, 0.0f, 0.0f});
  acc = {amplitude.x / fade_in_time, amplitude.y / fade_in_time};
  dcc = {amplitude.x / fade_out_time, amplitude.y / fade_out_time};
}

// With amplitude 2, both fades 0.5 and vibration_time 2, the range is 1 at 0.25 s, 2 at 1 s, 1
// again at 1.75 s and 0 after 2 s.
engine::Vector2 Vibrator::RangeAt(float t) const {
  if (t <= fade_in_time) return {t * acc.x, t * acc.y};
  if (t <= vibration_time - fade_out_time) return amplitude;
  if (t <= vibration_time) {
    const float into = t - (vibration_time - fade_out_time);
    return {amplitude.x - into * dcc.x, amplitude.y - into * dcc.y};
  }
  return {0.0f, 0.0f};
}

void Vibrator::Update() {
  if (!is_vibrating) return;
  time_count += static_cast<float>(engine().time().deltaTime());
  // A little slack: the sum of frame times drifts from the exact moments.
  constexpr float kSlack = 1e-5f;
  if (time_count + kSlack < next_moment) return;
  amplitude_now = RangeAt(time_count);
  const float x = Util::Random(engine(), -amplitude_now.x, amplitude_now.x);
  const float y = Util::Random(engine(), -amplitude_now.y, amplitude_now.y);
  transform().SetLocalPosition({x, y, 0.0f});
  ++vibrate_count;
  // Computed from the count rather than by adding periods, so rounding does not build up. A frame
  // longer than several periods makes one move, and later frames catch up one move each.
  next_moment = static_cast<float>(vibrate_count + 1) * period;
  if (time_count + kSlack >= vibration_time) {
    is_vibrating = false;
    ResetData();
  }
}
