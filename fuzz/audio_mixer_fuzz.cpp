// Feeds arbitrary bytes to the audio mixer reader (a mixer asset's JSON). A refusal is expected;
// an exception, a crash or a sanitizer report is a bug.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio/audio_mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  (void)engine::AudioMixer::Parse(text, error);
  return 0;
}
