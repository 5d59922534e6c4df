#include "script/lua_loader.h"

#include "diagnostics/crypt_util.h"
#include "platform/core/engine.h"
#include "script/util.h"

LuaLoader::LuaLoader(engine::Engine& engine) : engine_(engine) {}

std::optional<std::vector<std::uint8_t>> LuaLoader::ReadFile(std::string_view fileName) {
  const std::optional<std::string> found = FindFile(fileName);
  if (!found) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> bytes;
  if (IsPackagedUrl(*found)) {
    bytes = Util::ReadFromAndroidAssert(engine_, *found);
  } else {
    // A found plain path is a full path, so the base reads it as it is.
    bytes = LuaFileUtils::ReadFile(*found);
  }
  if (!bytes) return std::nullopt;
  if (engine_.application().isEditor()) return bytes;
  return engine_.Service<CryptUtil>().Decrypt(&*bytes);
}

// Script bundles are not part of this shell (beZip stays false): scripts are always read as
// files, so there is nothing to add.
void LuaLoader::AddBundle(std::string_view /*bundleName*/) {}
