/*
 * Feeds bytes to nettle's MD5 context and spells the result in hex, with the Md5Hex helpers
 * running a whole digest in one call.
 */
#include "platform/digest/md5.h"

namespace engine {

Md5::Md5() {
  md5_init(&context_);
}

void Md5::Update(const void* data, std::size_t size) {
  md5_update(&context_, size, static_cast<const std::uint8_t*>(data));
}

std::string Md5::HexDigest() {
  std::uint8_t digest[MD5_DIGEST_SIZE];
  // Writing out the digest also resets nettle's context, which lets the same object begin a new
  // one.
  md5_digest(&context_, MD5_DIGEST_SIZE, digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * MD5_DIGEST_SIZE);
  // The high half goes first, so 0x0A becomes "0a".
  for (const std::uint8_t byte : digest) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0f]);
  }
  return out;
}

std::string Md5Hex(std::string_view bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  return md5.HexDigest();
}

std::string Md5Hex(const std::vector<std::uint8_t>& bytes) {
  return Md5Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace engine
