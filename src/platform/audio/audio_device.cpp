/*
 * Implements the silent output's pump: each call has the renderer mix stereo into memory, either
 * appended to the capture or into a scratch buffer that is overwritten next time. Without a
 * renderer it does nothing.
 */
#include "platform/audio/audio_device.h"

#include <algorithm>

#include "platform/audio/audio_renderer.h"

namespace engine {

NullAudioDevice::NullAudioDevice(int frequency, int bufferFrames)
    : frequency_(frequency > 0 ? frequency : 48000),
      bufferFrames_(bufferFrames > 0 ? bufferFrames : 512) {}

void NullAudioDevice::Pump(int frames) {
  if (renderer_ == nullptr || frames <= 0) return;
  const auto samples = static_cast<std::size_t>(frames) * 2;
  if (capture_) {
    // Kept as an index, since the resize may move the buffer.
    const std::size_t at = captured_.size();
    captured_.resize(at + samples);
    renderer_->Render(captured_.data() + at, frames);
    return;
  }
  if (scratch_.size() < samples) scratch_.resize(samples);
  renderer_->Render(scratch_.data(), frames);
}

}  // namespace engine
