/*
 * Builds clips from encoded bytes or ready samples and fills one of two forms: data_ with the
 * decoded frames, or encoded_ with a copy of the file for long Ogg sounds. Decode picks the form
 * from the header, and OpenStream then serves only the second. Both builders return null rather
 * than a half-filled clip.
 */
#include "platform/audio/audio_clip.h"

#include <sndfile.h>

#include <cstddef>
#include <string>

#include "platform/audio/audio_clip_stream.h"
#include "platform/audio/sndfile_memory.h"

namespace engine {

float AudioClip::length() const {
  // Divides in double, since a float holds whole numbers exactly only up to 16,777,216; a clip
  // with no rate yet gives 0.
  return frequency_ > 0 ? static_cast<float>(static_cast<double>(frames_) / frequency_) : 0.0f;
}

std::shared_ptr<AudioClip> AudioClip::Decode(std::span<const std::uint8_t> bytes,
                                             std::string& error) {
  if (bytes.empty()) {
    error = "audio clip: no sound bytes";
    return nullptr;
  }
  // Declared before the file, so it is destroyed after it: libsndfile calls back into the reader
  // for as long as the file is open.
  sndfile_memory::Reader reader{bytes};
  SF_INFO info{};
  sndfile_memory::File file(
      sf_open_virtual(&sndfile_memory::Callbacks(), SFM_READ, &info, &reader));
  if (!file) {
    error = std::string("audio clip: not a readable sound: ") + sf_strerror(nullptr);
    return nullptr;
  }
  if (info.channels <= 0 || info.channels > 8 || info.samplerate <= 0) {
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
  const bool vorbis = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
  // Strictly longer than the limit: at 44100 Hz, 441000 frames last exactly 10 s and are decoded
  // to memory, 441001 are streamed.
  const bool stream =
      vorbis && static_cast<double>(info.frames) / info.samplerate > kStreamAfterSeconds;
  // Read in chunks instead of sizing a buffer from the header: a header can claim any frame
  // count, and the frames actually decoded are the ones that count. A streamed clip only
  // proves here that its start decodes.
  constexpr sf_count_t kChunkFrames = 4096;
  std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames * channels));
  sf_count_t total = 0;
  while (true) {
    const sf_count_t got = sf_readf_float(file.get(), chunk.data(), kChunkFrames);
    if (got <= 0) break;
    total += got;
    if (stream) break;
    // got counts frames, not floats: 1000 stereo frames append 2000 values.
    clip->data_.insert(clip->data_.end(), chunk.begin(),
                       chunk.begin() + static_cast<std::ptrdiff_t>(got * channels));
  }
  // A fault and the end of the sound both end the loop with no frames, so the error state is what
  // tells them apart.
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
  if (stream) {
    // Only one chunk was decoded, so the length has to come from the header; the bytes are copied
    // because the span belongs to the caller.
    clip->frames_ = info.frames;
    clip->encoded_ = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
  } else {
    clip->frames_ = total;
  }
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::vector<float> interleaved, int channels,
                                                  int frequency) {
  if (channels < 1 || channels > 8 || frequency < 1 || frequency > 384000) return nullptr;
  const auto perFrame = static_cast<std::size_t>(channels);
  if (interleaved.empty() || interleaved.size() % perFrame != 0) return nullptr;
  auto clip = std::make_shared<AudioClip>();
  clip->channels_ = channels;
  clip->frequency_ = frequency;
  clip->frames_ = static_cast<std::int64_t>(interleaved.size() / perFrame);
  clip->data_ = std::move(interleaved);
  return clip;
}

std::unique_ptr<AudioClipStream> AudioClip::OpenStream(std::string& error) const {
  if (!encoded_) {
    error = "audio clip '" + name() + "' is decoded in memory, not streamed";
    return nullptr;
  }
  // The stream shares the bytes, so it stays usable after the clip is gone, and each call gets a
  // decoder with its own position.
  return AudioClipStream::Open(encoded_, error);
}

}  // namespace engine
