#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/spsc_ring.h"

namespace engine {

class AudioClip;
class AudioClipStream;

// The decoding state of one streamed voice: its decoder and a window of decoded frames. Made
// by the main thread, used only by the audio thread while the voice plays, destroyed by the
// main thread once the audio thread has let go of it.
struct AudioStreamPlayback {
  std::unique_ptr<AudioClipStream> decoder;
  std::vector<float> buffer;  // room for kStreamWindowFrames frames of the clip's channels
  int channels = 0;
  int valid = 0;                 // decoded frames in the buffer
  double position = 0.0;         // read position in the buffer, in frames
  std::int64_t bufferStart = 0;  // clip frame of buffer[0]
  bool ended = false;            // the decoder has nothing more (a non-looping stream)
};

// A command from the main thread to the audio thread. Plain values only: whatever a pointer
// names is kept alive by the main thread until the audio thread has taken a later command.
struct AudioCommand {
  enum class Type : std::uint8_t {
    StartVoice,   // slot, generation, clip or stream, position, gain, pitch, loop, paused, bus
    StopVoice,    // slot, generation
    PauseVoice,   // slot, generation, paused
    VoiceParams,  // slot, generation, gain, pitch, loop, bus
    SeekVoice,    // slot, generation, position
    SetBus,       // slot (the bus), bus (its parent, -1 for the output), gain
    RemoveBus,    // slot
  };
  Type type = Type::StopVoice;
  bool loop = false;
  bool paused = false;
  std::int16_t bus = -1;
  std::uint16_t slot = 0;
  std::uint32_t generation = 0;
  float gain = 1.0f;
  float pitch = 1.0f;
  double position = 0.0;  // in clip frames
  const AudioClip* clip = nullptr;
  AudioStreamPlayback* stream = nullptr;
};

// What the audio thread reports about one voice slot, read by the main thread.
struct AudioVoiceStatus {
  // The generation of the voice that reached its end by itself (0: none yet).
  std::atomic<std::uint32_t> endedGeneration{0};
  // The generation whose first frames have been mixed, and the output frame where that began.
  std::atomic<std::uint32_t> startedGeneration{0};
  std::atomic<std::uint64_t> startedAtFrame{0};
  // Play position of the slot's voice, in clip frames.
  std::atomic<double> position{0.0};
};

// The mix: voices (clips playing from memory or streamed) summed into the groups of the
// mixers, each group scaled by its gain and added to its parent, the roots and unrouted voices
// summed to the stereo output, clipped to -1..1.
//
// Render runs on the audio thread; it takes the main thread's commands from a lock-free ring
// first, never blocks, and allocates or frees nothing itself (a streamed voice's decoder keeps
// its own work space). Gains move to a new value over one
// block (a linear ramp), so volume steps and fades do not click. Resampling to the output rate
// (and pitch) is linear interpolation. Mono clips play on both channels; of more than two
// channels the first two are played.
class AudioRenderer {
 public:
  static constexpr int kMaxVoices = 64;
  static constexpr int kMaxBuses = 64;
  static constexpr int kMaxBlock = 1024;
  static constexpr int kStreamWindowFrames = 4096;
  static constexpr std::size_t kCommandCapacity = 4096;
  using CommandRing = SpscRing<AudioCommand, kCommandCapacity>;

  explicit AudioRenderer(int outputRate);
  AudioRenderer(const AudioRenderer&) = delete;
  AudioRenderer& operator=(const AudioRenderer&) = delete;

  int outputRate() const { return rate_; }

  // Audio thread: takes the pending commands and mixes `frames` stereo frames into `out`
  // (interleaved left, right), overwriting it.
  void Render(float* out, int frames);

  // Main thread.
  CommandRing& commands() { return commands_; }
  AudioVoiceStatus& status(int slot) { return status_[static_cast<std::size_t>(slot)]; }
  // Output frames mixed so far; readable from any thread.
  std::uint64_t renderedFrames() const { return rendered_.load(std::memory_order_acquire); }

 private:
  struct Voice {
    bool active = false;
    bool paused = false;
    bool loop = false;
    std::int16_t bus = -1;
    std::uint32_t generation = 0;
    const AudioClip* clip = nullptr;
    AudioStreamPlayback* stream = nullptr;
    double position = 0.0;
    float gain = 1.0f;
    float targetGain = 1.0f;
    float pitch = 1.0f;
    bool started = false;
  };
  struct Bus {
    bool active = false;
    std::int16_t parent = -1;
    float gain = 1.0f;
    float targetGain = 1.0f;
  };

  void Apply(const AudioCommand& command);
  void RenderBlock(float* out, int frames);
  // Mixes the voice into `dst`; false when it reached its end.
  bool MixMemory(Voice& voice, float* dst, int frames, int& mixed);
  bool MixStream(Voice& voice, float* dst, int frames, int& mixed);
  void Refill(AudioStreamPlayback& stream, bool loop);
  void End(int slot);
  float* BusBuffer(int bus) {
    return busBuffers_.data() + static_cast<std::size_t>(bus) * kMaxBlock * 2;
  }

  int rate_;
  CommandRing commands_;
  Voice voices_[kMaxVoices];
  Bus buses_[kMaxBuses];
  AudioVoiceStatus status_[kMaxVoices];
  std::vector<float> busBuffers_;
  std::atomic<std::uint64_t> rendered_{0};
};

}  // namespace engine
