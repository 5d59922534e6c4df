#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Sequential decoding of a streamed clip's encoded bytes (Ogg Vorbis through libsndfile's
// virtual I/O). Opened on the main thread, which may allocate; Read and Rewind are then called
// by the audio thread only, one thread at a time, and decode into the caller's buffer.
class AudioClipStream {
 public:
  // Opens the bytes; null with `error` set when libsndfile cannot read them.
  static std::unique_ptr<AudioClipStream> Open(
      std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string& error);
  ~AudioClipStream();
  AudioClipStream(const AudioClipStream&) = delete;
  AudioClipStream& operator=(const AudioClipStream&) = delete;

  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  // Frames the header announces.
  std::int64_t frames() const { return frames_; }

  // Decodes up to `frames` frames into `out` (interleaved, channels() samples each); returns
  // the frames written, 0 at the end or on a decoding fault.
  int Read(float* out, int frames);
  // Back to the first frame; false when the decoder cannot seek.
  bool Rewind();
  // Moves to `frame` (clamped to the sound); false when the decoder cannot seek.
  bool Seek(std::int64_t frame);

 private:
  struct State;
  explicit AudioClipStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  int channels_ = 0;
  int frequency_ = 0;
  std::int64_t frames_ = 0;
};

}  // namespace engine
