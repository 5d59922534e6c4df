/*
 * Mixes voices into stereo output. Render first drains the command queue into voice and bus state,
 * then mixes in blocks: each playing voice adds to its bus or straight to the output, buses are
 * summed into their parents, and the result is clamped. Progress is published through the atomics
 * in status_ and rendered_. The generation number ties a command or a report to one use of a slot,
 * so late ones for an earlier voice can be told apart.
 */
#include "platform/audio/audio_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_clip_stream.h"

namespace engine {

// Were these not lock-free, their loads and stores could take a lock and make the audio thread
// wait.
static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

AudioRenderer::AudioRenderer(int outputRate)
    : rate_(outputRate > 0 ? outputRate : 48000),
      busBuffers_(static_cast<std::size_t>(kMaxBuses) * kMaxBlock * 2, 0.0f) {}

void AudioRenderer::Render(float* out, int frames) {
  AudioCommand command;
  while (commands_.TryPop(command)) Apply(command);
  while (frames > 0) {
    // Each bus buffer holds kMaxBlock stereo frames, so longer requests are mixed in pieces;
    // commands are not read again between them.
    const int n = std::min(frames, kMaxBlock);
    RenderBlock(out, n);
    out += static_cast<std::ptrdiff_t>(n) * 2;
    frames -= n;
    // Added after the block, so RenderBlock sees the frame number at which its block starts.
    rendered_.fetch_add(static_cast<std::uint64_t>(n), std::memory_order_acq_rel);
  }
}

void AudioRenderer::Apply(const AudioCommand& c) {
  using Type = AudioCommand::Type;
  if (c.type == Type::SetBus || c.type == Type::RemoveBus) {
    if (c.slot >= kMaxBuses) return;
    Bus& bus = buses_[c.slot];
    if (c.type == Type::RemoveBus) {
      bus.active = false;
      return;
    }
    // A new bus takes its gain at once; one already active keeps the old gain and glides to the
    // new target over the next block.
    if (!bus.active) bus.gain = c.gain;
    bus.active = true;
    bus.parent = c.bus;
    bus.targetGain = c.gain;
    return;
  }
  if (c.slot >= kMaxVoices) return;
  Voice& v = voices_[c.slot];
  if (c.type == Type::StartVoice) {
    // Nothing of the slot's former voice may carry over, above all started, which lets the start
    // be reported once.
    v = Voice{};
    v.active = true;
    v.generation = c.generation;
    v.clip = c.clip;
    v.stream = c.stream;
    v.position = c.position;
    v.gain = v.targetGain = c.gain;
    v.pitch = c.pitch;
    v.loop = c.loop;
    v.paused = c.paused;
    v.bus = c.bus;
    status_[c.slot].position.store(c.position, std::memory_order_release);
    return;
  }
  if (!v.active || v.generation != c.generation) return;  // ended or replaced meanwhile
  switch (c.type) {
    case Type::StopVoice:
      v.active = false;
      v.clip = nullptr;
      v.stream = nullptr;
      break;
    case Type::PauseVoice:
      v.paused = c.paused;
      break;
    case Type::VoiceParams:
      v.targetGain = c.gain;
      v.pitch = c.pitch;
      v.loop = c.loop;
      v.bus = c.bus;
      break;
    case Type::SeekVoice:
      if (v.stream != nullptr) {
        AudioStreamPlayback& s = *v.stream;
        const auto frame = static_cast<std::int64_t>(c.position);
        s.decoder->Seek(frame);
        // Frames decoded before the jump are dropped, and ended is cleared so a stream that had
        // run out decodes again.
        s.valid = 0;
        s.position = 0.0;
        s.bufferStart = frame;
        s.ended = false;
      } else {
        v.position = c.position;
      }
      status_[c.slot].position.store(c.position, std::memory_order_release);
      break;
    default:
      break;
  }
}

void AudioRenderer::RenderBlock(float* out, int frames) {
  const std::size_t samples = static_cast<std::size_t>(frames) * 2;
  std::memset(out, 0, samples * sizeof(float));
  for (int b = 0; b < kMaxBuses; ++b) {
    if (buses_[b].active) std::memset(BusBuffer(b), 0, samples * sizeof(float));
  }
  const std::uint64_t blockStart = rendered_.load(std::memory_order_relaxed);
  for (int i = 0; i < kMaxVoices; ++i) {
    Voice& v = voices_[i];
    if (!v.active || v.paused) continue;
    // A voice whose bus is unset or inactive is still mixed, directly into the output.
    float* dst = (v.bus >= 0 && v.bus < kMaxBuses && buses_[v.bus].active) ? BusBuffer(v.bus) : out;
    int mixed = 0;
    const bool going =
        v.stream != nullptr ? MixStream(v, dst, frames, mixed) : MixMemory(v, dst, frames, mixed);
    if (!v.started && mixed > 0) {
      v.started = true;
      // The frame is stored first and the generation released after it, so a thread that acquires
      // the new generation also sees the frame that belongs to it.
      status_[i].startedAtFrame.store(blockStart, std::memory_order_relaxed);
      status_[i].startedGeneration.store(v.generation, std::memory_order_release);
    }
    const double position = v.stream != nullptr
                                ? static_cast<double>(v.stream->bufferStart) + v.stream->position
                                : v.position;
    status_[i].position.store(position, std::memory_order_release);
    if (!going) End(i);
  }
  // Children have higher slots than their parents (a mixer's groups are laid out depth first),
  // so walking down the slots sums every group before its parent is read.
  const float step = 1.0f / static_cast<float>(frames);
  for (int b = kMaxBuses - 1; b >= 0; --b) {
    Bus& bus = buses_[b];
    if (!bus.active) continue;
    // A parent in a higher slot has already been summed in this pass, so such a link goes to the
    // output instead.
    float* dst = (bus.parent >= 0 && bus.parent < b && buses_[bus.parent].active)
                     ? BusBuffer(bus.parent)
                     : out;
    const float* src = BusBuffer(b);
    const float g0 = bus.gain;
    const float dg = (bus.targetGain - g0) * step;
    if (dg == 0.0f && g0 == 0.0f) continue;  // a silent group adds nothing
    for (int n = 0; n < frames; ++n) {
      // n + 1 makes the last frame land on the target: from 1 to 0 over 4 frames the factors are
      // 0.75, 0.5, 0.25 and 0.
      const float g = g0 + dg * static_cast<float>(n + 1);
      dst[2 * n] += src[2 * n] * g;
      dst[2 * n + 1] += src[2 * n + 1] * g;
    }
    bus.gain = bus.targetGain;
  }
  for (std::size_t s = 0; s < samples; ++s) out[s] = std::clamp(out[s], -1.0f, 1.0f);
}

bool AudioRenderer::MixMemory(Voice& v, float* dst, int frames, int& mixed) {
  const AudioClip& clip = *v.clip;
  const float* data = clip.data().data();
  const std::int64_t length = clip.samples();
  const int channels = clip.channels();
  // Mono feeds both sides from channel 0; with more than two channels only the first two are
  // mixed.
  const int right = channels > 1 ? 1 : 0;
  // Clip frames per output frame: a 44100 Hz clip at pitch 1 and 48000 Hz output advances 0.91875.
  // Negative pitch counts as 0 and holds the position.
  const double step = static_cast<double>(std::max(v.pitch, 0.0f)) * clip.frequency() / rate_;
  const float g0 = v.gain;
  const float dg = (v.targetGain - g0) / static_cast<float>(frames);
  bool going = true;
  int n = 0;
  for (; n < frames; ++n) {
    if (v.position >= static_cast<double>(length)) {
      if (!v.loop) {
        going = false;
        break;
      }
      // Keeps the fraction, so the loop stays in time: 100.5 in a clip of 100 frames becomes 0.5.
      v.position = std::fmod(v.position, static_cast<double>(length));
    }
    const auto i0 = static_cast<std::int64_t>(v.position);
    const auto frac = static_cast<float>(v.position - static_cast<double>(i0));
    std::int64_t i1 = i0 + 1;
    // After the last frame comes the first one when looping; otherwise the last frame is blended
    // with itself.
    if (i1 >= length) i1 = v.loop ? 0 : i0;
    const float* a = data + i0 * channels;
    const float* b = data + i1 * channels;
    const float g = g0 + dg * static_cast<float>(n + 1);
    dst[2 * n] += (a[0] + (b[0] - a[0]) * frac) * g;
    dst[2 * n + 1] += (a[right] + (b[right] - a[right]) * frac) * g;
    v.position += step;
  }
  mixed = n;
  v.gain = v.targetGain;
  return going;
}

// Slides the window forward and tops it up. With position 1002.5 and 1000 valid frames, all 1000
// are dropped and position becomes 2.5, counted into the frames decoded next. MixStream calls
// again until two neighbouring frames are there or the decoder has ended.
void AudioRenderer::Refill(AudioStreamPlayback& s, bool loop) {
  // Keep the frame being read (and what follows it); decode behind it.
  const int keep = std::min(static_cast<int>(s.position), s.valid);
  if (keep > 0) {
    const int rest = std::max(s.valid - keep, 0);
    std::memmove(s.buffer.data(), s.buffer.data() + static_cast<std::ptrdiff_t>(keep) * s.channels,
                 static_cast<std::size_t>(rest) * s.channels * sizeof(float));
    s.valid = rest;
    s.position -= keep;
    s.bufferStart += keep;
  }
  const int room = kStreamWindowFrames - s.valid;
  if (room <= 0) return;
  float* at = s.buffer.data() + static_cast<std::ptrdiff_t>(s.valid) * s.channels;
  int got = s.decoder->Read(at, room);
  // Rewinds only when nothing was read; a short read at the end is kept and a later call wraps.
  if (got == 0 && loop && s.decoder->Rewind()) {
    // Back at the start: the frames that follow are the clip's first ones again.
    s.bufferStart -= s.decoder->frames();
    got = s.decoder->Read(at, room);
  }
  if (got == 0) s.ended = true;
  s.valid += got;
}

bool AudioRenderer::MixStream(Voice& v, float* dst, int frames, int& mixed) {
  AudioStreamPlayback& s = *v.stream;
  const int channels = s.channels;
  const int right = channels > 1 ? 1 : 0;
  const double step = static_cast<double>(std::max(v.pitch, 0.0f)) * s.decoder->frequency() / rate_;
  const float g0 = v.gain;
  const float dg = (v.targetGain - g0) / static_cast<float>(frames);
  bool going = true;
  int n = 0;
  for (; n < frames; ++n) {
    while (static_cast<int>(s.position) + 1 >= s.valid && !s.ended) Refill(s, v.loop);
    const int i0 = static_cast<int>(s.position);
    // Reached only once the decoder has ended and the buffered frames are used up.
    if (i0 >= s.valid) {
      going = false;
      break;
    }
    const int i1 = std::min(i0 + 1, s.valid - 1);
    const auto frac = static_cast<float>(s.position - i0);
    const float* a = s.buffer.data() + static_cast<std::ptrdiff_t>(i0) * channels;
    const float* b = s.buffer.data() + static_cast<std::ptrdiff_t>(i1) * channels;
    const float g = g0 + dg * static_cast<float>(n + 1);
    dst[2 * n] += (a[0] + (b[0] - a[0]) * frac) * g;
    dst[2 * n + 1] += (a[right] + (b[right] - a[right]) * frac) * g;
    s.position += step;
  }
  mixed = n;
  v.gain = v.targetGain;
  return going;
}

// Called when a voice runs out; StopVoice frees the slot without setting endedGeneration, so that
// store reports only voices that ended by themselves.
void AudioRenderer::End(int slot) {
  Voice& v = voices_[slot];
  v.active = false;
  v.clip = nullptr;
  v.stream = nullptr;
  status_[slot].endedGeneration.store(v.generation, std::memory_order_release);
}

}  // namespace engine
