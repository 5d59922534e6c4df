#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/asset.h"

namespace engine {

// A decoded sound: interleaved 32-bit float samples with their channel count and frame rate.
class AudioClip : public Asset {
 public:
  static constexpr std::string_view kKind = "AudioClip";
  std::string_view kind() const override { return kKind; }

  // Decodes WAV or Ogg Vorbis bytes with libsndfile. Returns null and sets `error` to a
  // one-line reason when the bytes are not a readable sound or hold no frames.
  static std::shared_ptr<AudioClip> Decode(std::span<const std::uint8_t> bytes, std::string& error);

  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  // Sample frames (one sample per channel each).
  std::int64_t samples() const { return frames_; }
  // Seconds: samples / frequency.
  float length() const;
  const std::vector<float>& data() const { return data_; }

 private:
  int channels_ = 0;
  int frequency_ = 0;
  std::int64_t frames_ = 0;
  std::vector<float> data_;
};

}  // namespace engine
