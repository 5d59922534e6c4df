#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/lua_file_utils.h"

namespace engine {
class Engine;
}  // namespace engine

// The game's script file loader, installed on the Lua state by LuaManager.
//
// It finds files with the binding layer's search rules and reads them: a packaged-content URL
// ("jar:file:///...!/assets/...") through the engine's web request, a plain path from the disk.
// On every platform except the desktop editor the bytes are enciphered (DES-CBC, the key and IV
// of the engine's CryptUtil) and are deciphered before they reach the Lua state. A file that
// cannot be read or deciphered is treated like a missing one (CryptUtil logs why it failed).
//
// Scripts are always read as files: the script-bundle mode (beZip) is off.
class LuaLoader : public engine::LuaFileUtils {
 public:
  explicit LuaLoader(engine::Engine& engine);

  std::optional<std::vector<std::uint8_t>> ReadFile(std::string_view fileName) override;

  // Script-bundle mode only; with the mode off this does nothing.
  void AddBundle(std::string_view bundleName);

 private:
  engine::Engine& engine_;
};
