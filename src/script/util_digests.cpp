#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/digest/md5.h"
#include "platform/script/script_error.h"
#include "script/util.h"

#define ENGINE_LOG_DOMAIN "script"

std::string Util::md5(std::string_view source) {
  return engine::Md5Hex(source);
}

std::string Util::md5file(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw engine::ScriptError("md5file() fail, error:cannot open " + file + ": " +
                              std::strerror(errno));
  }
  engine::Md5 md5;
  char buffer[64 * 1024];
  while (in) {
    in.read(buffer, sizeof buffer);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > 0) md5.Update(buffer, got);
  }
  if (in.bad()) throw engine::ScriptError("md5file() fail, error:cannot read " + file);
  return md5.HexDigest();
}
