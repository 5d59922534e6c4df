#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_renderer.h"

namespace engine {

class AudioClip;
class AudioMixer;
struct AudioMixerGroup;
class Engine;

// One playing sound of the audio output: a voice slot and the generation of its use, so that
// an id kept after its voice ended never reaches a later voice in the same slot.
struct AudioVoiceId {
  std::uint16_t slot = 0;
  std::uint32_t generation = 0;  // 0: no voice
  explicit operator bool() const { return generation != 0; }
  bool operator==(const AudioVoiceId&) const = default;
};

// How a voice plays: its gain (volume and mute of its source), pitch, loop and the mixer group
// it is routed to (none: straight to the output).
struct AudioVoiceSettings {
  float gain = 1.0f;
  float pitch = 1.0f;
  bool loop = false;
  std::shared_ptr<AudioMixerGroup> group;
};

struct AudioOutputOptions {
  enum class Backend { Null, Sdl };
  Backend backend = Backend::Null;
  int frequency = 48000;
  // Frames per device buffer: 512 at 48 kHz is 10.7 ms.
  int bufferFrames = 512;
};

// The audio output of one engine (engine.Service<AudioSystem>(); the shell installs one on the
// sound card, tests and engines without one get the null output pumped by the frames).
//
// The main thread starts, changes and stops voices here; each call becomes a command on a
// lock-free ring that the audio thread takes at the start of its next buffer, so nothing on the
// main thread ever waits for the audio thread. Volume, pitch and mixer-group changes are
// gathered and sent once at the end of the frame; starts, stops and pauses go out at once, so
// a sound starts with the audio thread's next buffer. Should the ring ever be full, commands
// wait in order in a backlog that the end of the frame drains.
//
// Mixers: the first voice routed to one of a mixer's groups lays the mixer's groups out as
// group buses on the audio thread; from then on every change of its parameters or mutes
// (AudioMixer::revision) reaches the buses at the end of the frame; a mixer nobody holds any
// more gives its buses back.
//
// Limits: 64 voices and 64 group buses. A play that finds no free voice stays silent (its
// source reports it is not playing) and the end of that frame logs one warning with the count;
// a mixer that finds no room for its groups plays its voices unrouted, with one warning.
class AudioSystem {
 public:
  explicit AudioSystem(Engine& engine);
  AudioSystem(Engine& engine, AudioOutputOptions options);
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  static AudioSystem& Of(Engine& engine);

  AudioDevice& device() { return *device_; }
  // The null device when that is the output (tests read its capture); null otherwise.
  NullAudioDevice* nullDevice();
  AudioRenderer& renderer() { return *renderer_; }
  int outputRate() const { return renderer_->outputRate(); }

  // Starts `clip` at `startSeconds` into it. No voice (an empty id) when the clip is empty or
  // streamed but cannot be opened (logged), or when all voices are busy.
  AudioVoiceId Play(const std::shared_ptr<AudioClip>& clip, const AudioVoiceSettings& settings,
                    double startSeconds = 0.0, bool paused = false);
  void Stop(AudioVoiceId id);
  void SetPaused(AudioVoiceId id, bool paused);
  void Update(AudioVoiceId id, const AudioVoiceSettings& settings);
  void Seek(AudioVoiceId id, double seconds);
  // True while the voice has its slot: not stopped and not at the end of a non-looping clip.
  bool IsLive(AudioVoiceId id);
  // Seconds into the voice's clip; 0 for a voice that is gone.
  double Time(AudioVoiceId id) const;
  int liveVoices() const;

  // End of the frame: gathered updates and mixer changes go out, the backlog drains, finished
  // voices give their slots back, and a pumped device mixes the frame's real time.
  void EndFrame();

 private:
  struct Slot {
    std::uint32_t generation = 0;
    bool live = false;
    bool dirty = false;
    bool paused = false;
    std::shared_ptr<AudioClip> clip;
    std::unique_ptr<AudioStreamPlayback> stream;
    AudioVoiceSettings settings;
  };
  struct MixerBuses {
    std::weak_ptr<AudioMixer> mixer;
    int first = -1;  // bus of the mixer's first group; -1 when it found no room
    int count = 0;
    std::uint64_t revision = 0;
  };
  struct Retired {
    std::uint64_t afterCommand = 0;  // freed once the audio thread took this command
    std::shared_ptr<AudioClip> clip;
    std::unique_ptr<AudioStreamPlayback> stream;
  };

  void Init(AudioOutputOptions options);
  void Send(const AudioCommand& command);
  void DrainBacklog();
  Slot* Find(AudioVoiceId id);
  const Slot* Find(AudioVoiceId id) const;
  void Reap(int slot);
  void Free(int slot, bool audioThreadLetGo);
  std::int16_t BusOf(const std::shared_ptr<AudioMixerGroup>& group);
  void SendBuses(const AudioMixer& mixer, const MixerBuses& buses);
  void SyncMixers();
  AudioCommand VoiceCommand(AudioCommand::Type type, int slot) const;
  float ClampedPitch(float pitch) const;

  Engine& engine_;
  std::unique_ptr<AudioRenderer> renderer_;
  std::unique_ptr<AudioDevice> device_;
  Slot slots_[AudioRenderer::kMaxVoices];
  bool busUsed_[AudioRenderer::kMaxBuses] = {};
  std::map<const AudioMixer*, MixerBuses> mixers_;
  std::deque<AudioCommand> backlog_;
  std::uint64_t sent_ = 0;  // commands handed over so far (ring and backlog)
  std::vector<Retired> retired_;
  int nextSlot_ = 0;
  int refusedThisFrame_ = 0;
  std::chrono::steady_clock::time_point openedAt_;
  double lastRealtime_ = -1.0;
  double pumpRemainder_ = 0.0;
  int hook_ = 0;
};

}  // namespace engine
