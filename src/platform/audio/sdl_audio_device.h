#pragma once

#include <memory>
#include <string>

#include "platform/audio/audio_device.h"

namespace engine {

// SDL's audio subsystem, held for as long as the object lives (SDL counts the holders, so the
// window's video subsystem and this one start and stop independently).
class SdlAudioSubsystem {
 public:
  // Check ok() afterwards; error() says why it failed.
  SdlAudioSubsystem();
  ~SdlAudioSubsystem();
  SdlAudioSubsystem(const SdlAudioSubsystem&) = delete;
  SdlAudioSubsystem& operator=(const SdlAudioSubsystem&) = delete;
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool ok_ = false;
  std::string error_;
};

// The sound card through SDL2: a stereo 32-bit float device whose callback, on SDL's audio
// thread, has the renderer mix straight into SDL's buffer. SDL converts to what the hardware
// takes; the rate is the one asked for unless the device insists on its own.
class SdlAudioDevice : public AudioDevice {
 public:
  // Null, with `error` naming SDL's reason, when the subsystem or the device does not open
  // (no sound card, or a driver such as SDL_AUDIODRIVER=disk that cannot start).
  static std::unique_ptr<SdlAudioDevice> Open(int frequency, int bufferFrames, std::string& error);
  ~SdlAudioDevice() override;

  std::string_view name() const override { return driver_; }
  int frequency() const override { return frequency_; }
  int bufferFrames() const override { return bufferFrames_; }
  void Start(AudioRenderer& renderer) override;
  void Stop() override;

 private:
  SdlAudioDevice() = default;
  static void Callback(void* user, unsigned char* stream, int bytes);

  std::unique_ptr<SdlAudioSubsystem> subsystem_;
  unsigned device_ = 0;
  int frequency_ = 0;
  int bufferFrames_ = 0;
  std::string driver_;
  AudioRenderer* renderer_ = nullptr;
};

}  // namespace engine
