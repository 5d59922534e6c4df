/*
 * Decodes a sound held in memory into interleaved float samples. libsndfile pulls the bytes
 * through the callbacks below, which share one MemoryReader and its position. Decode opens the
 * sound, checks its header, reads it chunk by chunk and sets the clip's format and frame count
 * only after the whole read succeeded.
 */
#include "platform/audio/audio_clip.h"

#include <sndfile.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace engine {
namespace {

// A read-only view over the bytes handed to libsndfile's virtual I/O.
struct MemoryReader {
  // A view, not a copy: the caller's bytes must stay in place until Decode returns.
  std::span<const std::uint8_t> bytes;
  sf_count_t position = 0;
};

sf_count_t Length(void* user) {
  return static_cast<sf_count_t>(static_cast<MemoryReader*>(user)->bytes.size());
}

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* reader = static_cast<MemoryReader*>(user);
  const auto size = static_cast<sf_count_t>(reader->bytes.size());
  sf_count_t base = 0;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = reader->position;
      break;
    case SEEK_END:
      base = size;
      break;
    default:
      return -1;
  }
  // The position stays within 0 to size, the end included. With 100 bytes, SEEK_END and -20 give
  // 80, while SEEK_END and +1 give -1 and leave the position alone.
  const sf_count_t target = base + offset;
  if (target < 0 || target > size) return -1;
  reader->position = target;
  return reader->position;
}

sf_count_t Read(void* out, sf_count_t count, void* user) {
  auto* reader = static_cast<MemoryReader*>(user);
  const auto size = static_cast<sf_count_t>(reader->bytes.size());
  if (count <= 0 || reader->position >= size) return 0;
  // With 100 bytes, position 90 and a count of 32, 10 bytes are copied and the next call returns
  // 0.
  const sf_count_t n = std::min(count, size - reader->position);
  std::memcpy(out, reader->bytes.data() + reader->position, static_cast<std::size_t>(n));
  reader->position += n;
  return n;
}

sf_count_t Write(const void*, sf_count_t, void*) {
  return 0;
}

sf_count_t Tell(void* user) {
  return static_cast<MemoryReader*>(user)->position;
}

struct SndfileClose {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

}  // namespace

float AudioClip::length() const {
  // Divides in double so that large frame counts keep their precision; 66150 frames at 44100 Hz
  // give 1.5. A clip that was never decoded has frequency 0 and length 0.
  return frequency_ > 0 ? static_cast<float>(static_cast<double>(frames_) / frequency_) : 0.0f;
}

std::shared_ptr<AudioClip> AudioClip::Decode(std::span<const std::uint8_t> bytes,
                                             std::string& error) {
  if (bytes.empty()) {
    error = "audio clip: no sound bytes";
    return nullptr;
  }
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  // Declared before the file handle so that it is destroyed after it; the open handle keeps a
  // pointer to this reader.
  MemoryReader reader{bytes};
  SF_INFO info{};
  std::unique_ptr<SNDFILE, SndfileClose> file(sf_open_virtual(&io, SFM_READ, &info, &reader));
  if (!file) {
    error = std::string("audio clip: not a readable sound: ") + sf_strerror(nullptr);
    return nullptr;
  }
  if (info.channels <= 0 || info.samplerate <= 0) {
    error = "audio clip: sound has " + std::to_string(info.channels) + " channels at " +
            std::to_string(info.samplerate) + " Hz";
    return nullptr;
  }
  if (info.frames <= 0) {
    error = "audio clip: sound holds no frames";
    return nullptr;
  }
  const auto channels = static_cast<sf_count_t>(info.channels);
  auto clip = std::make_shared<AudioClip>();
  // Read in chunks instead of sizing a buffer from the header: a header can claim any frame
  // count, and the frames actually decoded are the ones that count.
  constexpr sf_count_t kChunkFrames = 4096;
  std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames * channels));
  sf_count_t total = 0;
  while (true) {
    const sf_count_t got = sf_readf_float(file.get(), chunk.data(), kChunkFrames);
    if (got <= 0) break;
    // The count is in frames, not floats. For 10000 stereo frames the reads return 4096, 4096 and
    // 1808, and the last one appends 3616 floats.
    clip->data_.insert(clip->data_.end(), chunk.begin(),
                       chunk.begin() + static_cast<std::ptrdiff_t>(got * channels));
    total += got;
  }
  // The loop stops the same way at the end of the sound and on a decoding error; this tells them
  // apart.
  if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
    error = std::string("audio clip: cannot decode sound: ") + sf_strerror(file.get());
    return nullptr;
  }
  if (total <= 0) {
    error = "audio clip: sound holds no frames";
    return nullptr;
  }
  clip->channels_ = info.channels;
  clip->frequency_ = info.samplerate;
  // Uses the decoded count rather than the header's, so data_ holds exactly frames_ times
  // channels_ floats.
  clip->frames_ = total;
  return clip;
}

}  // namespace engine
