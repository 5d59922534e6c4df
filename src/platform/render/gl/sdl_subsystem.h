#pragma once

#include <cstdint>
#include <string>

namespace engine {

// One SDL subsystem held open for the object's life (SDL_InitSubSystem in the constructor,
// SDL_QuitSubSystem in the destructor). SDL counts the calls, so the window and the audio output
// each hold their own and SDL shuts down when the last one goes.
class SdlSubsystem {
 public:
  explicit SdlSubsystem(std::uint32_t flags);
  ~SdlSubsystem();
  SdlSubsystem(const SdlSubsystem&) = delete;
  SdlSubsystem& operator=(const SdlSubsystem&) = delete;

  bool ok() const { return ok_; }
  // SDL's reason when the subsystem could not start.
  const std::string& error() const { return error_; }

 private:
  std::uint32_t flags_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace engine
