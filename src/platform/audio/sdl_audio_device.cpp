#include "platform/audio/sdl_audio_device.h"

#include <SDL.h>

#include <cstring>

#include "platform/audio/audio_renderer.h"

namespace engine {

SdlAudioSubsystem::SdlAudioSubsystem() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    ok_ = true;
  } else {
    error_ = SDL_GetError();
  }
}

SdlAudioSubsystem::~SdlAudioSubsystem() {
  if (ok_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(int frequency, int bufferFrames,
                                                     std::string& error) {
  auto subsystem = std::make_unique<SdlAudioSubsystem>();
  if (!subsystem->ok()) {
    error = "SDL audio does not start: " + subsystem->error();
    return nullptr;
  }
  std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice());
  SDL_AudioSpec want{};
  want.freq = frequency;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(bufferFrames);
  want.callback = &SdlAudioDevice::Callback;
  want.userdata = device.get();
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID id =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (id == 0) {
    error = std::string("no audio device: ") + SDL_GetError();
    return nullptr;
  }
  device->subsystem_ = std::move(subsystem);
  device->device_ = id;
  device->frequency_ = have.freq;
  device->bufferFrames_ = have.samples;
  const char* driver = SDL_GetCurrentAudioDriver();
  device->driver_ = driver != nullptr ? driver : "sdl";
  return device;
}

SdlAudioDevice::~SdlAudioDevice() {
  Stop();
}

void SdlAudioDevice::Start(AudioRenderer& renderer) {
  if (device_ == 0) return;
  SDL_LockAudioDevice(device_);
  renderer_ = &renderer;
  SDL_UnlockAudioDevice(device_);
  SDL_PauseAudioDevice(device_, 0);
}

void SdlAudioDevice::Stop() {
  if (device_ == 0) return;
  // Closing waits for the callback to return and ends SDL's audio thread.
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  renderer_ = nullptr;
}

void SdlAudioDevice::Callback(void* user, unsigned char* stream, int bytes) {
  auto* self = static_cast<SdlAudioDevice*>(user);
  const int frames = bytes / static_cast<int>(2 * sizeof(float));
  if (self->renderer_ == nullptr) {
    std::memset(stream, 0, static_cast<std::size_t>(bytes));
    return;
  }
  self->renderer_->Render(reinterpret_cast<float*>(stream), frames);
}

}  // namespace engine
