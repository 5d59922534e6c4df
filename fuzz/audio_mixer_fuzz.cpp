// Feeds arbitrary bytes to the audio mixer reader (a mixer asset's JSON). A refusal is expected;
// an exception, a crash or a sanitizer report is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio/audio_mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto mixer = engine::AudioMixer::Parse(text, error);
  if (!mixer) return 0;
  // What the audio output reads of an accepted mixer: every group's level and its parent.
  for (const auto& group : mixer->groups()) {
    const float gain = mixer->GroupGain(*group);
    if (!(gain >= 0.0f && gain <= 10.0f)) std::abort();
    if (group->parent >= group->index) std::abort();
  }
  (void)mixer->FindFirstMatchingGroup("BGM");
  return 0;
}
