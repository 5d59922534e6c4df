#pragma once

#include <nettle/md5.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// An MD5 digest built piece by piece and handed out as 32 lower-case hex digits, the form the
// file lists, bundle manifests, version checks and scripts use.
class Md5 {
 public:
  Md5();
  void Update(const void* data, std::size_t size);
  // The digest of everything given since the start; the digest then starts over.
  std::string HexDigest();

 private:
  md5_ctx context_;
};

// The lower-case hex MD5 of `bytes`.
std::string Md5Hex(std::string_view bytes);
std::string Md5Hex(const std::vector<std::uint8_t>& bytes);

}  // namespace engine
