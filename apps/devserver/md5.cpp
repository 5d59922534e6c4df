#include "apps/devserver/md5.h"

#include <array>
#include <fstream>

#include "platform/digest/md5.h"

namespace devserver {

std::optional<std::string> FileMd5(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  engine::Md5 md5;
  std::array<char, 64 * 1024> buffer{};
  while (in) {
    in.read(buffer.data(), buffer.size());
    const std::streamsize n = in.gcount();
    if (n > 0) {
      md5.Update(buffer.data(), static_cast<std::size_t>(n));
    }
  }
  if (in.bad()) return std::nullopt;
  return md5.HexDigest();
}

std::optional<std::string> DigestCache::Get(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    if (const auto it = digests_.find(path); it != digests_.end()) return it->second;
  }
  // Hashed outside the lock: two threads may both hash a new file once, which is harmless.
  std::optional<std::string> digest = FileMd5(path);
  // A failure is not stored, so the next call tries the file again.
  if (digest) {
    std::lock_guard lock(mutex_);
    digests_.emplace(path, *digest);
  }
  return digest;
}

}  // namespace devserver
