#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/math/vector2.h"

// One shake preset, set in the scene.
class VibrationParameter : public engine::Component {
 public:
  float frequency = 1.0f;
  engine::Vector2 amplitude{0.0f, 0.0f};
  float fade_in_time = 0.0f;
  float fade_out_time = 0.0f;
  float vibration_time = 0.0f;
};

// Shakes its own scene object: displacements of the local position at `frequency` per second,
// within a range that ramps up over fade_in_time, holds, and ramps down over fade_out_time to
// the end of vibration_time; the object then rests at its local origin. Presets are chosen by
// level from `parameters` (level n is entry n - 1). Runs on game time.
class Vibrator : public engine::Component {
 public:
  std::vector<VibrationParameter*> parameters;
  bool is_vibrating = false;
  float frequency = 1.0f;
  engine::Vector2 amplitude{0.0f, 0.0f};
  float fade_in_time = 0.0f;
  float fade_out_time = 0.0f;
  float vibration_time = 0.0f;
  float time_count = 0.0f;
  int vibrate_count = 0;
  float period = 1.0f;
  float next_moment = 0.0f;
  engine::Vector2 amplitude_now{0.0f, 0.0f};
  engine::Vector2 acc{0.0f, 0.0f};
  engine::Vector2 dcc{0.0f, 0.0f};

  void StartVibration(int level);
  void StopVibration();
  void ResetData();

  void Start() override;
  void Update() override;

 private:
  void LoadParameter(int level);
  engine::Vector2 RangeAt(float t) const;
};
