#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/asset.h"

namespace engine {

class AudioClipStream;

// A sound: interleaved 32-bit float samples with their channel count and frame rate.
//
// Short sounds (effects) are decoded once, when they load, and played from memory. Ogg Vorbis
// sounds longer than kStreamAfterSeconds (music) keep their encoded bytes instead and are
// decoded while they play, a chunk at a time, through OpenStream: a three-minute track costs
// its file size, not 30 MB of samples.
class AudioClip : public Asset {
 public:
  static constexpr std::string_view kKind = "AudioClip";
  static constexpr double kStreamAfterSeconds = 10.0;
  std::string_view kind() const override { return kKind; }

  // Decodes WAV or Ogg Vorbis bytes with libsndfile. Returns null and sets `error` to a
  // one-line reason when the bytes are not a readable sound or hold no frames. A streamed clip
  // has its first chunk decoded here, so that a file that does not decode is refused at load,
  // not when it plays.
  static std::shared_ptr<AudioClip> Decode(std::span<const std::uint8_t> bytes, std::string& error);
  // A clip from samples already in memory (tones made by code, tests, benches). Null for no
  // frames, a channel count outside 1..8, a rate outside 1..384000 or a sample count that is
  // not a whole number of frames.
  static std::shared_ptr<AudioClip> FromSamples(std::vector<float> interleaved, int channels,
                                                int frequency);

  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  // Sample frames (one sample per channel each).
  std::int64_t samples() const { return frames_; }
  // Seconds: samples / frequency.
  float length() const;
  // The decoded samples; empty for a streamed clip.
  const std::vector<float>& data() const { return data_; }

  bool streamed() const { return encoded_ != nullptr; }
  // A decoder positioned at the first frame. Null, with `error`, for a clip that is not
  // streamed or whose bytes no longer open.
  std::unique_ptr<AudioClipStream> OpenStream(std::string& error) const;

 private:
  int channels_ = 0;
  int frequency_ = 0;
  std::int64_t frames_ = 0;
  std::vector<float> data_;
  std::shared_ptr<const std::vector<std::uint8_t>> encoded_;
};

}  // namespace engine
