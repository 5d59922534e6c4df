/*
 * Runs a libsndfile decoder over encoded bytes held in memory. Open builds a State that ties
 * together the bytes, the reader over them and the decoder; Read advances the decoder, and Rewind
 * and Seek move it, so all three share one position.
 */
#include "platform/audio/audio_clip_stream.h"

#include <algorithm>

#include "platform/audio/sndfile_memory.h"

namespace engine {

// Member order matters: the file is destroyed first, while the reader it calls and the bytes
// behind that reader still exist.
struct AudioClipStream::State {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  sndfile_memory::Reader reader;
  sndfile_memory::File file;
};

AudioClipStream::AudioClipStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioClipStream::~AudioClipStream() = default;

std::unique_ptr<AudioClipStream> AudioClipStream::Open(
    std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string& error) {
  if (!bytes || bytes->empty()) {
    error = "audio stream: no sound bytes";
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->bytes = std::move(bytes);
  state->reader.bytes = *state->bytes;
  SF_INFO info{};
  // libsndfile keeps the reader's address; State lives on the heap, so that address holds when the
  // pointer to it moves into the stream.
  state->file.reset(sf_open_virtual(&sndfile_memory::Callbacks(), SFM_READ, &info, &state->reader));
  if (!state->file) {
    error = std::string("audio stream: not a readable sound: ") + sf_strerror(nullptr);
    return nullptr;
  }
  if (info.channels <= 0 || info.samplerate <= 0) {
    error = "audio stream: sound has no channels or no rate";
    return nullptr;
  }
  std::unique_ptr<AudioClipStream> stream(new AudioClipStream(std::move(state)));
  stream->channels_ = info.channels;
  stream->frequency_ = info.samplerate;
  stream->frames_ = info.frames;
  return stream;
}

int AudioClipStream::Read(float* out, int frames) {
  if (frames <= 0) return 0;
  const sf_count_t got = sf_readf_float(state_->file.get(), out, frames);
  return got > 0 ? static_cast<int>(got) : 0;
}

bool AudioClipStream::Rewind() {
  return Seek(0);
}

bool AudioClipStream::Seek(std::int64_t frame) {
  // With 1000 frames, -5 becomes 0 and 2000 becomes 1000, the end of the sound.
  const std::int64_t target =
      std::clamp<std::int64_t>(frame, 0, std::max<std::int64_t>(frames_, 0));
  return sf_seek(state_->file.get(), target, SEEK_SET) >= 0;
}

}  // namespace engine
