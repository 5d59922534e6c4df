#include <nettle/md5.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/script/script_error.h"
#include "script/util.h"

#define ENGINE_LOG_DOMAIN "script"

namespace {

std::string Hex(const std::uint8_t* digest, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[digest[i] >> 4];
    out += kDigits[digest[i] & 0x0F];
  }
  return out;
}

}  // namespace

std::string Util::md5(std::string_view source) {
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, source.size(), reinterpret_cast<const std::uint8_t*>(source.data()));
  std::uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&context, MD5_DIGEST_SIZE, digest);
  std::string hex = Hex(digest, MD5_DIGEST_SIZE);
  if (hex.size() < 32) hex.insert(0, 32 - hex.size(), '0');
  return hex;
}

std::string Util::md5file(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw engine::ScriptError("md5file() fail, error:cannot open " + file + ": " +
                              std::strerror(errno));
  }
  md5_ctx context;
  md5_init(&context);
  char buffer[64 * 1024];
  while (in) {
    in.read(buffer, sizeof buffer);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > 0) md5_update(&context, got, reinterpret_cast<const std::uint8_t*>(buffer));
  }
  if (in.bad()) throw engine::ScriptError("md5file() fail, error:cannot read " + file);
  std::uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&context, MD5_DIGEST_SIZE, digest);
  return Hex(digest, MD5_DIGEST_SIZE);
}
