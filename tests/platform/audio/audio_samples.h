#pragma once

// Helpers for tests that read the mixed samples back: tone clips and levels of stereo blocks.

#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/audio/audio_clip.h"

namespace engine::testing {

// A mono sine of `seconds` at `rate`, peak `amplitude` (RMS amplitude / sqrt 2).
inline std::shared_ptr<AudioClip> Tone(double seconds, float amplitude = 0.5f, int rate = 48000,
                                       double hz = 440.0) {
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> samples(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    samples[i] =
        amplitude *
        static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  }
  return AudioClip::FromSamples(std::move(samples), 1, rate);
}

// RMS of the left channel of interleaved stereo frames [first, first + count).
inline double Rms(const std::vector<float>& stereo, std::size_t first, std::size_t count) {
  double sum = 0.0;
  std::size_t n = 0;
  for (std::size_t f = first; f < first + count && 2 * f < stereo.size(); ++f, ++n) {
    sum += static_cast<double>(stereo[2 * f]) * stereo[2 * f];
  }
  return n == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(n));
}

inline double Peak(const std::vector<float>& stereo, std::size_t first, std::size_t count) {
  double peak = 0.0;
  for (std::size_t s = 2 * first; s < 2 * (first + count) && s < stereo.size(); ++s) {
    peak = std::max(peak, static_cast<double>(std::abs(stereo[s])));
  }
  return peak;
}

inline double Db(double ratio) {
  return 20.0 * std::log10(ratio);
}

}  // namespace engine::testing
