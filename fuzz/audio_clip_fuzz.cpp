// Feeds arbitrary bytes to the sound decoder (a clip asset's file): the whole-clip decode, and
// for a streamed clip the stream read to its end, with a seek and a rewind on the way. A refusal
// is expected; an exception, a crash or a sanitizer report is a bug, and so is a clip that
// reports frames it does not hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_clip_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const auto clip = engine::AudioClip::Decode(std::span<const std::uint8_t>(data, size), error);
  if (!clip) return 0;
  if (!clip->streamed()) {
    if (clip->data().size() !=
        static_cast<std::size_t>(clip->samples()) * static_cast<std::size_t>(clip->channels())) {
      std::abort();
    }
    return 0;
  }
  auto stream = clip->OpenStream(error);
  if (!stream) return 0;
  std::vector<float> buffer(4096 * static_cast<std::size_t>(stream->channels()));
  // Bounded: a header may claim any length.
  for (int pass = 0; pass < 64 && stream->Read(buffer.data(), 4096) > 0; ++pass) {
    if (pass == 2) stream->Seek(stream->frames() / 2);
    if (pass == 4) stream->Rewind();
  }
  return 0;
}
