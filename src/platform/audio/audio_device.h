#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AudioRenderer;

// Where the mix goes. A device either pulls the mix from its own audio thread (the SDL output)
// or is pumped by the main thread at the end of every frame with the frames that frame's real
// time covers (the null output: no sound, but voices advance and end as they would).
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual std::string_view name() const = 0;
  // The output rate the renderer must mix at, and the frames of one device buffer.
  virtual int frequency() const = 0;
  virtual int bufferFrames() const = 0;
  // Starts pulling from `renderer`, which must outlive the device (or its Stop).
  virtual void Start(AudioRenderer& renderer) = 0;
  // Stops pulling; after it returns the renderer is no longer touched. Idempotent.
  virtual void Stop() = 0;
  virtual bool pumpedByFrames() const { return false; }
  // Main thread, for pumped devices: mixes `frames` frames.
  virtual void Pump(int /*frames*/) {}
};

// The silent output: mixes on the main thread when pumped and, when capture is on, keeps what
// it mixed (interleaved stereo floats) for whoever wants to read the samples back.
class NullAudioDevice : public AudioDevice {
 public:
  explicit NullAudioDevice(int frequency = 48000, int bufferFrames = 512);
  std::string_view name() const override { return "null"; }
  int frequency() const override { return frequency_; }
  int bufferFrames() const override { return bufferFrames_; }
  void Start(AudioRenderer& renderer) override { renderer_ = &renderer; }
  void Stop() override { renderer_ = nullptr; }
  bool pumpedByFrames() const override { return true; }
  void Pump(int frames) override;

  void SetCapture(bool capture) { capture_ = capture; }
  const std::vector<float>& captured() const { return captured_; }
  void ClearCaptured() { captured_.clear(); }

 private:
  int frequency_;
  int bufferFrames_;
  AudioRenderer* renderer_ = nullptr;
  bool capture_ = false;
  std::vector<float> scratch_;
  std::vector<float> captured_;
};

}  // namespace engine
