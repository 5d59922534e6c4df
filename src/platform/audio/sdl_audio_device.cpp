#include "platform/audio/sdl_audio_device.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/audio/audio_renderer.h"

namespace engine {
namespace {

bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Whether SDL's own choice of driver can find anything to play on: a sound server's socket or
// a sound card. Without either, SDL's probing only fills stderr with the sound libraries'
// complaints (and leaves a sound server's client half set up) before it fails.
bool SomethingToPlayOn(std::string& why) {
  if (const char* driver = std::getenv("SDL_AUDIODRIVER"); driver != nullptr && *driver != '\0') {
    return true;  // asked for by name: SDL says itself whether it opens
  }
  if (const char* server = std::getenv("PULSE_SERVER"); server != nullptr && *server != '\0') {
    return true;
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && *runtime != '\0') {
    const std::filesystem::path dir(runtime);
    if (Exists(dir / "pulse" / "native") || Exists(dir / "pipewire-0")) return true;
  }
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ec)) {
    if (entry.path().filename().string().starts_with("pcm")) return true;
  }
  why =
      "no audio device: no sound card (/dev/snd) and no sound server (set SDL_AUDIODRIVER to "
      "choose a driver)";
  return false;
}

}  // namespace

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
  if (!SomethingToPlayOn(error)) return nullptr;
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
