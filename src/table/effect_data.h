#pragma once

#include <cstdint>
#include <vector>

// The per-level parameters of the table effects that the scripts play (hammer, shake, bomb and
// wealth god). They only carry numbers: forces are in the physics engine's units, times in
// seconds, positions and sizes in scene units (y up, z the pusher's travel axis). Scripts make
// them, and read and write every field.

struct HammerData {
  std::int32_t Id = 0;
  std::int32_t Level = 0;
  float HammerYForce = 4000.0f;
  float HammerRandomYForce = 2500.0f;
  float HammerZForce = 500.0f;
  float HammerRandomZForce = 500.0f;
  float HammerDelayEffectTime = 0.2f;
  float HammerDestroyTime = 0.3f;
};

struct ShakeData {
  std::int32_t Id = 0;
  std::int32_t Level = 0;
  float ShakePunchZ = 0.3f;
  float ShakePunchY = 0.3f;
  float ShakePunchTime = 0.1f;
  float ShakeZForce = -100.0f;
  float ShakeRandomZForce = 200.0f;
};

struct BombData {
  std::int32_t Id = 0;
  std::int32_t Level = 0;
  std::int32_t BombCount = 1;
  float BombInterval = 0.3f;
  float BombBirthPositionY = 3.62f;
  float BombPrepareTimeMin = 3.0f;
  float BombPrepareTimeMax = 5.0f;
  float BombTime = 2.0f;
  float BombPowerMin = 4000.0f;
  float BombPowerMax = 8000.0f;
  float BombRadiusMin = 1.0f;
  float BombRadiusMax = 3.0f;
  float BombOffsetY = -1.0f;
};

struct WealthGodData {
  std::int32_t Id = 0;
  std::int32_t Level = 0;
  float WealthGodStartSize = 0.2f;
  float WealthGodEndSize = 1.0f;
  float WealthGodChangeSizeTime = 2.0f;
  float WealthGodRandomForceXMin = -2000.0f;
  float WealthGodRandomForceXMax = -700.0f;
  float WealthGodRandomForceYMin = 3000.0f;
  float WealthGodRandomForceYMax = 5500.0f;
  float WealthGodRandomForceZMin = -500.0f;
  float WealthGodRandomForceZMax = 500.0f;
  std::int32_t WealthCount = 5;
  std::int32_t WealthGiftId = 11;
};

// The list a fresh configuration record holds for each effect: three default records, of
// levels 1, 2 and 3.
template <class Record>
std::vector<Record> DefaultEffectLevels() {
  std::vector<Record> levels(3);
  for (std::size_t i = 0; i < levels.size(); ++i)
    levels[i].Level = static_cast<std::int32_t>(i + 1);
  return levels;
}
