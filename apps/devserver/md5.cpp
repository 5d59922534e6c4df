/*
 * Hashes files in 64 KiB chunks through nettle and keeps each successful digest by path, so later
 * requests for that path skip the read.
 */
#include "apps/devserver/md5.h"

#include <nettle/md5.h>

#include <array>
#include <fstream>

namespace devserver {

std::optional<std::string> FileMd5(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  md5_ctx context;
  md5_init(&context);
  std::array<char, 64 * 1024> buffer{};
  // The last read usually hits end of file with a partial chunk, so gcount gives the bytes to
  // hash; only badbit, tested after the loop, means a real read error.
  while (in) {
    in.read(buffer.data(), buffer.size());
    const std::streamsize n = in.gcount();
    if (n > 0) {
      md5_update(&context, static_cast<std::size_t>(n),
                 reinterpret_cast<const std::uint8_t*>(buffer.data()));
    }
  }
  if (in.bad()) return std::nullopt;
  std::array<std::uint8_t, MD5_DIGEST_SIZE> digest{};
  md5_digest(&context, digest.size(), digest.data());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : digest) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 0x0f]);
  }
  return hex;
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
