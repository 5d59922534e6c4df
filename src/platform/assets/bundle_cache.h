#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;

// The engine's bundle cache (engine.Service<BundleCache>()): bundle files kept under
// <persistentDataPath>/BundleCache/<hash>, named by their content hash (the lower-case hex MD5
// of the bytes, as the manifest lists it).
//
// A hash is used in a path only when it is exactly 32 lower-case hex digits; anything else is
// refused before the file system is touched. A kept file is hashed again whenever it is used and
// removed when its bytes no longer match its name, so a damaged or tampered file is read again
// from its source. Files are written to a temporary name in the same folder and renamed into
// place, so a crash never leaves a half-written file under a hash name. Main thread only.
class BundleCache {
 public:
  explicit BundleCache(Engine& engine);

  // Exactly 32 characters of 0-9 and a-f.
  static bool IsValidHash(std::string_view hash);

  const std::filesystem::path& directory() const { return directory_; }

  // The kept bytes for `hash`, checked against it. Nothing for a malformed hash, a hash with no
  // kept file, or a kept file whose bytes no longer match (the file is removed, with a warning).
  std::optional<std::vector<std::uint8_t>> Load(std::string_view hash);
  // Keeps `bytes` under `hash`, replacing what was kept. False with a one-line `error` for a
  // malformed hash, bytes whose hash is another, or a failed write (nothing is left behind then).
  bool Store(std::string_view hash, const std::vector<std::uint8_t>& bytes, std::string& error);
  // Whether a file is kept under `hash` (not checked); false for a malformed hash.
  bool Contains(std::string_view hash) const;
  // Removes the file kept under `hash`, if any.
  void Remove(std::string_view hash);

 private:
  Engine& engine_;
  std::filesystem::path directory_;
  unsigned nextTemp_ = 0;
};

}  // namespace engine
