/*
 * Keeps the main thread's view of the voices and turns calls on them into commands for the
 * renderer. Play, Stop, SetPaused and Seek send at once, while Update marks a slot and EndFrame
 * sends its latest settings. News comes back through the renderer's status per slot, from which
 * Reap learns that a voice has ended. Clips and decoders of stopped voices wait in retired_ until
 * the ring's popped count reaches the value sent_ had at the stop, so every command has to go
 * through Send to be counted.
 */
#include "platform/audio/audio_system.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_clip_stream.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/sdl_audio_device.h"
#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "audio"

namespace engine {

AudioSystem::AudioSystem(Engine& engine) : engine_(engine) {
  Init(AudioOutputOptions{});
}

AudioSystem::AudioSystem(Engine& engine, AudioOutputOptions options) : engine_(engine) {
  Init(options);
}

// The device is opened first because the renderer is built for the rate the device reports, which
// need not be the one asked for. Start comes after that, since it hands the renderer to the
// device.
void AudioSystem::Init(AudioOutputOptions options) {
  options.frequency = std::clamp(options.frequency, 8000, 192000);
  options.bufferFrames = std::clamp(options.bufferFrames, 64, 8192);
  if (options.backend == AudioOutputOptions::Backend::Sdl) {
    std::string why;
    device_ = SdlAudioDevice::Open(options.frequency, options.bufferFrames, why);
    if (device_) {
      ENGINE_LOG_INFO(engine_.log(), "audio: output '{}' at {} Hz, {} frames a buffer",
                      device_->name(), device_->frequency(), device_->bufferFrames());
    } else {
      ENGINE_LOG_WARNING(engine_.log(), "audio: {}; the game goes on without sound", why);
    }
  }
  // Reached for the null backend and after a failed open alike, so device_ is set from here on and
  // the other methods use it without a check.
  if (!device_) {
    device_ = std::make_unique<NullAudioDevice>(options.frequency, options.bufferFrames);
  }
  renderer_ = std::make_unique<AudioRenderer>(device_->frequency());
  lastRealtime_ = engine_.time().realtimeSinceStartup();
  retired_.reserve(AudioRenderer::kMaxVoices * 2);
  device_->Start(*renderer_);
  openedAt_ = std::chrono::steady_clock::now();
  hook_ = engine_.AddHook(FramePhase::Draw, [this] { EndFrame(); });
}

AudioSystem::~AudioSystem() {
  // The hook goes first, so that no EndFrame can run on a system being taken down.
  engine_.RemoveHook(hook_);
  // The audio thread stops before anything it reads goes away.
  device_->Stop();
  if (!device_->pumpedByFrames()) {
    // How far the device's clock went against the wall clock: recordings of a run (the disk
    // driver) are matched with its log by this.
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - openedAt_).count();
    // Read after the device has stopped, so the count is final. 480000 frames at 48000 Hz are
    // logged as 10.000 s of sound.
    const std::uint64_t mixed = renderer_->renderedFrames();
    ENGINE_LOG_INFO(
        engine_.log(), "audio: output '{}' closed: {} frames mixed ({:.3f} s of sound) in {:.3f} s",
        device_->name(), mixed, static_cast<double>(mixed) / renderer_->outputRate(), wall);
  }
}

AudioSystem& AudioSystem::Of(Engine& engine) {
  return engine.Service<AudioSystem>();
}

// Also gives a device when the sound card was asked for but did not open, as Init then falls back
// to the null one.
NullAudioDevice* AudioSystem::nullDevice() {
  return dynamic_cast<NullAudioDevice*>(device_.get());
}

// Once anything waits in the backlog, new commands queue behind it even if the ring has room
// again; otherwise a StopVoice could overtake the StartVoice it belongs to. sent_ counts both
// paths, which makes it comparable with the ring's popped count.
void AudioSystem::Send(const AudioCommand& command) {
  ++sent_;
  if (backlog_.empty() && renderer_->commands().TryPush(command)) return;
  backlog_.push_back(command);
}

// Stops at the first command the ring refuses and leaves the rest, in order, for the next frame.
void AudioSystem::DrainBacklog() {
  while (!backlog_.empty() && renderer_->commands().TryPush(backlog_.front())) {
    backlog_.pop_front();
  }
}

float AudioSystem::ClampedPitch(float pitch) const {
  if (!std::isfinite(pitch)) return 1.0f;
  return std::clamp(pitch, 0.0f, 8.0f);
}

// Stamps the slot's present generation, so Play calls it after raising the number and Stop before
// the slot can be given out again.
AudioCommand AudioSystem::VoiceCommand(AudioCommand::Type type, int slot) const {
  AudioCommand c;
  c.type = type;
  c.slot = static_cast<std::uint16_t>(slot);
  c.generation = slots_[slot].generation;
  return c;
}

AudioVoiceId AudioSystem::Play(const std::shared_ptr<AudioClip>& clip,
                               const AudioVoiceSettings& settings, double startSeconds,
                               bool paused) {
  if (!clip || clip->samples() <= 0) return {};
  int slot = -1;
  // The search goes round from the slot after the last one given out: with nextSlot_ at 62 it
  // tries 62, 63, 0, 1. Reap runs first, so a voice that has just ended counts as free without
  // waiting for EndFrame.
  for (int i = 0; i < AudioRenderer::kMaxVoices; ++i) {
    const int candidate = (nextSlot_ + i) % AudioRenderer::kMaxVoices;
    Reap(candidate);
    if (!slots_[candidate].live) {
      slot = candidate;
      break;
    }
  }
  if (slot < 0) {
    ++refusedThisFrame_;
    return {};
  }
  nextSlot_ = (slot + 1) % AudioRenderer::kMaxVoices;
  const double rate = clip->frequency();
  // Kept within the clip: in one of 48000 samples at 48000 Hz, a start at 2.0 s asks for frame
  // 96000 and gets 47999. A start that is not finite becomes 0.
  const double startFrame =
      std::isfinite(startSeconds)
          ? std::clamp(startSeconds * rate, 0.0, static_cast<double>(clip->samples() - 1))
          : 0.0;
  std::unique_ptr<AudioStreamPlayback> stream;
  if (clip->streamed()) {
    std::string why;
    auto decoder = clip->OpenStream(why);
    if (!decoder) {
      ENGINE_LOG_ERROR(engine_.log(), "audio: clip '{}' does not play: {}", clip->name(), why);
      return {};
    }
    if (startFrame > 0) decoder->Seek(static_cast<std::int64_t>(startFrame));
    stream = std::make_unique<AudioStreamPlayback>();
    stream->channels = decoder->channels();
    stream->buffer.resize(static_cast<std::size_t>(AudioRenderer::kStreamWindowFrames) *
                          static_cast<std::size_t>(stream->channels));
    stream->bufferStart = static_cast<std::int64_t>(startFrame);
    stream->decoder = std::move(decoder);
  }
  // The slot is touched only after the last early return, so a stream that fails to open leaves it
  // free.
  Slot& s = slots_[slot];
  // Wraps from the largest value to 1, because generation 0 marks an empty id.
  s.generation = s.generation == UINT32_MAX ? 1 : s.generation + 1;
  s.live = true;
  s.dirty = false;
  s.paused = paused;
  s.clip = clip;
  s.stream = std::move(stream);
  s.settings = settings;

  AudioCommand c = VoiceCommand(AudioCommand::Type::StartVoice, slot);
  c.clip = clip.get();
  c.stream = s.stream.get();
  // A stream has its start in the decoder's seek and in bufferStart, so it reads its window from
  // 0. A start at 1.5 s of a 44100 Hz clip gives bufferStart 66150 and position 0.
  c.position = s.stream ? 0.0 : startFrame;
  c.gain = std::isfinite(settings.gain) ? std::max(settings.gain, 0.0f) : 0.0f;
  c.pitch = ClampedPitch(settings.pitch);
  c.loop = settings.loop;
  c.paused = paused;
  // BusOf may send SetBus commands of its own. As this command goes out after them, the audio
  // thread knows the bus before a voice is routed to it.
  c.bus = BusOf(settings.group);
  Send(c);
  return AudioVoiceId{static_cast<std::uint16_t>(slot), s.generation};
}

// The gate for ids from outside: an empty id, a freed slot or an older generation gives null,
// which turns late calls on a finished voice into no-ops.
AudioSystem::Slot* AudioSystem::Find(AudioVoiceId id) {
  if (!id || id.slot >= AudioRenderer::kMaxVoices) return nullptr;
  Slot& s = slots_[id.slot];
  if (!s.live || s.generation != id.generation) return nullptr;
  return &s;
}

const AudioSystem::Slot* AudioSystem::Find(AudioVoiceId id) const {
  return const_cast<AudioSystem*>(this)->Find(id);
}

void AudioSystem::Reap(int slot) {
  Slot& s = slots_[slot];
  if (!s.live) return;
  const std::uint32_t ended =
      renderer_->status(slot).endedGeneration.load(std::memory_order_acquire);
  // Compared for equality, since the status may still name an earlier voice of this slot.
  if (ended == s.generation) Free(slot, true);
}

// With audioThreadLetGo the clip and decoder are released at once. Otherwise they move to
// retired_, stamped with sent_: if the stop was command 120, they go once 120 commands have been
// taken. The slot itself is free again in both cases.
void AudioSystem::Free(int slot, bool audioThreadLetGo) {
  Slot& s = slots_[slot];
  s.live = false;
  s.dirty = false;
  s.settings.group.reset();
  if (audioThreadLetGo) {
    s.clip.reset();
    s.stream.reset();
    return;
  }
  // The stop command is the last one sent: what the voice reads stays alive until the audio
  // thread has taken it.
  retired_.push_back(Retired{sent_, std::move(s.clip), std::move(s.stream)});
  s.clip.reset();
}

void AudioSystem::Stop(AudioVoiceId id) {
  if (Find(id) == nullptr) return;
  // Has to come before Free, which takes sent_ as the number of this very command.
  Send(VoiceCommand(AudioCommand::Type::StopVoice, id.slot));
  Free(id.slot, false);
}

void AudioSystem::SetPaused(AudioVoiceId id, bool paused) {
  Slot* s = Find(id);
  if (s == nullptr || s->paused == paused) return;
  s->paused = paused;
  AudioCommand c = VoiceCommand(AudioCommand::Type::PauseVoice, id.slot);
  c.paused = paused;
  Send(c);
}

// Nothing is sent here. Several calls in one frame overwrite each other, and EndFrame sends the
// last settings as one command.
void AudioSystem::Update(AudioVoiceId id, const AudioVoiceSettings& settings) {
  Slot* s = Find(id);
  if (s == nullptr) return;
  s->settings = settings;
  s->dirty = true;
}

void AudioSystem::Seek(AudioVoiceId id, double seconds) {
  Slot* s = Find(id);
  if (s == nullptr || !std::isfinite(seconds)) return;
  AudioCommand c = VoiceCommand(AudioCommand::Type::SeekVoice, id.slot);
  c.position =
      std::clamp(seconds * s->clip->frequency(), 0.0, static_cast<double>(s->clip->samples() - 1));
  Send(c);
}

bool AudioSystem::IsLive(AudioVoiceId id) {
  if (Find(id) == nullptr) return false;
  // Reap may free the slot, hence the second Find. Without it, a voice that ended since the last
  // frame would still pass as live.
  Reap(id.slot);
  return Find(id) != nullptr;
}

double AudioSystem::Time(AudioVoiceId id) const {
  const Slot* s = Find(id);
  if (s == nullptr) return 0.0;
  const double frames = static_cast<double>(s->clip->samples());
  double position = renderer_->status(id.slot).position.load(std::memory_order_acquire);
  // Brings a position outside the clip back into it: of 100 frames, 250 becomes 50 and -10 becomes
  // 90. The inner fmod keeps the sign, so the length is added before the outer one. Play refuses
  // clips without samples, so the divisor is not 0.
  if (position < 0.0 || position >= frames)
    position = std::fmod(std::fmod(position, frames) + frames, frames);
  return position / s->clip->frequency();
}

int AudioSystem::liveVoices() const {
  int n = 0;
  for (const Slot& s : slots_) n += s.live ? 1 : 0;
  return n;
}

// Gives the bus number for a group, or -1 for the output. The mixer's buses are laid out on first
// use and sent again if its revision has moved since.
std::int16_t AudioSystem::BusOf(const std::shared_ptr<AudioMixerGroup>& group) {
  if (!group || group->mixer == nullptr) return -1;
  const AudioMixer& mixer = *group->mixer;
  auto it = mixers_.find(&mixer);
  if (it != mixers_.end() && it->second.mixer.expired()) {
    // A mixer that went away, and another one now at its address.
    for (int b = 0; b < it->second.count; ++b) busUsed_[it->second.first + b] = false;
    mixers_.erase(it);
    it = mixers_.end();
  }
  if (it == mixers_.end()) {
    MixerBuses buses;
    buses.mixer = group->mixer->weak_from_this();
    buses.count = static_cast<int>(mixer.groups().size());
    // One run of free buses, so that every group has a higher bus than its parent.
    for (int start = 0; start + buses.count <= AudioRenderer::kMaxBuses; ++start) {
      // With buses 0 to 3 and 6 taken, a mixer of three groups gets 7 to 9: the gap at 4 and 5 is
      // too short.
      bool free = true;
      for (int b = start; b < start + buses.count && free; ++b) free = !busUsed_[b];
      if (free) {
        buses.first = start;
        break;
      }
    }
    if (buses.first < 0) {
      ENGINE_LOG_WARNING(engine_.log(),
                         "audio: no room for the {} groups of mixer '{}' ({} group buses in all); "
                         "its sources play unrouted",
                         buses.count, mixer.name(), AudioRenderer::kMaxBuses);
    } else {
      for (int b = 0; b < buses.count; ++b) busUsed_[buses.first + b] = true;
      buses.revision = mixer.revision();
      SendBuses(mixer, buses);
    }
    // Stored even when no room was found. The entry with first at -1 stops the search and the
    // warning from repeating for each voice.
    it = mixers_.emplace(&mixer, buses).first;
  } else if (it->second.first >= 0 && it->second.revision != mixer.revision()) {
    it->second.revision = mixer.revision();
    SendBuses(mixer, it->second);
  }
  if (it->second.first < 0) return -1;
  return static_cast<std::int16_t>(it->second.first + group->index);
}

// Sends the whole layout, not just what changed. Group indices are shifted by the first bus: with
// first at 7, group 2 under group 0 becomes bus 9 with parent 7, and a root gets parent -1.
void AudioSystem::SendBuses(const AudioMixer& mixer, const MixerBuses& buses) {
  for (const auto& group : mixer.groups()) {
    AudioCommand c;
    c.type = AudioCommand::Type::SetBus;
    c.slot = static_cast<std::uint16_t>(buses.first + group->index);
    c.bus = static_cast<std::int16_t>(group->parent < 0 ? -1 : buses.first + group->parent);
    c.gain = mixer.GroupGain(*group);
    Send(c);
  }
}

void AudioSystem::SyncMixers() {
  for (auto it = mixers_.begin(); it != mixers_.end();) {
    MixerBuses& buses = it->second;
    // The lock keeps the mixer alive while its groups are read; the map holds only a weak pointer,
    // so it does not prolong a mixer's life.
    const std::shared_ptr<AudioMixer> mixer = buses.mixer.lock();
    if (!mixer) {
      // The buses can be marked free at once, because a later SetBus for the same number follows
      // these RemoveBus commands in the queue.
      for (int b = 0; b < buses.count && buses.first >= 0; ++b) {
        AudioCommand c;
        c.type = AudioCommand::Type::RemoveBus;
        c.slot = static_cast<std::uint16_t>(buses.first + b);
        Send(c);
        busUsed_[buses.first + b] = false;
      }
      it = mixers_.erase(it);
      continue;
    }
    // BusOf notes the revision too, so a mixer it has already sent this frame is not sent twice.
    if (buses.first >= 0 && buses.revision != mixer->revision()) {
      buses.revision = mixer->revision();
      SendBuses(*mixer, buses);
    }
    ++it;
  }
}

// The order matters: voice settings and mixer changes are queued first, then the backlog is
// drained, and only then does a pumped device mix, so that it can take this frame's commands.
void AudioSystem::EndFrame() {
  for (int i = 0; i < AudioRenderer::kMaxVoices; ++i) {
    Reap(i);
    Slot& s = slots_[i];
    if (!s.live || !s.dirty) continue;
    s.dirty = false;
    AudioCommand c = VoiceCommand(AudioCommand::Type::VoiceParams, i);
    c.gain = std::isfinite(s.settings.gain) ? std::max(s.settings.gain, 0.0f) : 0.0f;
    c.pitch = ClampedPitch(s.settings.pitch);
    c.loop = s.settings.loop;
    c.bus = BusOf(s.settings.group);
    Send(c);
  }
  SyncMixers();
  DrainBacklog();
  const std::uint64_t taken = renderer_->commands().popped();
  // Entries whose command still waits in the ring or the backlog have a higher number than taken
  // and stay for a later frame.
  std::erase_if(retired_, [taken](const Retired& r) { return r.afterCommand <= taken; });
  if (refusedThisFrame_ > 0) {
    ENGINE_LOG_WARNING(engine_.log(),
                       "audio: {} sound(s) found no free voice this frame (all {} are playing); "
                       "they stay silent",
                       refusedThisFrame_, AudioRenderer::kMaxVoices);
    refusedThisFrame_ = 0;
  }
  if (device_->pumpedByFrames()) {
    const double now = engine_.time().realtimeSinceStartup();
    if (lastRealtime_ >= 0.0) {
      const double frames = (now - lastRealtime_) * renderer_->outputRate() + pumpRemainder_;
      const auto whole = static_cast<int>(std::floor(frames));
      // The fraction is carried over so that the sound keeps pace with real time. At 44100 Hz and
      // 144 frames a second each frame is worth 306.25: three pumps of 306, then one of 307.
      pumpRemainder_ = frames - whole;
      device_->Pump(whole);
      // Whatever the pump took is no longer needed either.
      const std::uint64_t after = renderer_->commands().popped();
      std::erase_if(retired_, [after](const Retired& r) { return r.afterCommand <= after; });
    }
    lastRealtime_ = now;
  }
}

}  // namespace engine
