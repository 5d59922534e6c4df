/*
 * Turns "file:" URLs into local paths and reads whole files into memory. ToPath strips the scheme
 * and an optional host, insists on a rooted path and leaves the rest to PercentDecode, so the
 * URL's structure is settled before an escape can add a character to it. ReadFile works on a plain
 * path and knows nothing of URLs. A failure is reported as false with a message in the error
 * argument, and no state is kept between calls.
 */
#include "platform/net/file_url.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace engine {

namespace {

// The result is 0 to 15 ('b' gives 11), or -1 for any other character, so a caller needs only a
// sign test.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only `text` is folded to lower case, and only its ASCII letters, so `prefix` must be given in
// lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool FileUrl::IsFileUrl(std::string_view url) {
  return StartsWithNoCase(url, "file:");
}

// `out` is emptied first; after a failure it holds what was decoded before the bad character.
bool FileUrl::PercentDecode(std::string_view text, std::string& out, std::string& error) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '%') {
      if (c == '\0') {
        error = "NUL character in URL";
        return false;
      }
      out.push_back(c);
      continue;
    }
    // A digit past the end counts as -1, so a trailing "%4" fails just like "%zz". For "%2F", hi
    // is 2 and lo is 15, which gives 47, a '/'.
    const int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
    const int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
    if (hi < 0 || lo < 0) {
      error = "bad percent escape '" + std::string(text.substr(i, 3)) + "'";
      return false;
    }
    const char decoded = static_cast<char>(hi * 16 + lo);
    if (decoded == '\0') {
      error = "encoded NUL character (%00)";
      return false;
    }
    out.push_back(decoded);
    // Skips the two digits; the loop's own step skips the '%'.
    i += 2;
  }
  return true;
}

bool FileUrl::ToPath(std::string_view url, std::string& path, std::string& error) {
  const std::string quoted = "'" + std::string(url) + "'";
  if (!IsFileUrl(url)) {
    error = "malformed URL " + quoted + ": not a file URL";
    return false;
  }
  // 5 is the length of "file:", which IsFileUrl has just matched.
  std::string_view rest = url.substr(5);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    // The length test is needed because StartsWithNoCase accepts longer text: "localhost.lan"
    // would otherwise count as local.
    if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) {
      error = "malformed URL " + quoted + ": file URL names host '" + std::string(host) +
              "'; only local files can be read";
      return false;
    }
    if (slash == std::string_view::npos) {
      error = "malformed URL " + quoted + ": file URL names no path";
      return false;
    }
    rest.remove_prefix(slash);
  }
  if (!rest.starts_with('/')) {
    error = "malformed URL " + quoted + ": a file URL names an absolute path (file:///dir/name)";
    return false;
  }
  // "file:///" followed by a rooted path: the extra slashes open the same absolute path.
  while (rest.starts_with("//")) rest.remove_prefix(1);
  std::string decodeError;
  if (!PercentDecode(rest, path, decodeError)) {
    error = "malformed URL " + quoted + ": " + decodeError;
    return false;
  }
  return true;
}

bool FileUrl::ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                       std::string& error) {
  namespace fs = std::filesystem;
  bytes.clear();
  if (path.empty()) {
    error = "empty file path";
    return false;
  }
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // Tested before `ec`, which may be set for a missing file too and would give the vaguer message.
  if (status.type() == fs::file_type::not_found) {
    error = "file not found: '" + path + "'";
    return false;
  }
  if (ec) {
    error = "cannot read '" + path + "': " + ec.message();
    return false;
  }
  if (status.type() == fs::file_type::directory) {
    error = "'" + path + "' is a directory, not a file";
    return false;
  }
  if (status.type() != fs::file_type::regular) {
    error = "'" + path + "' is not a regular file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open '" + path + "': " + std::strerror(errno);
    return false;
  }
  // The size is only a hint: the file may change while it is read.
  const std::uintmax_t size = fs::file_size(path, ec);
  // From 1 GiB up nothing is reserved, and the vector grows as the data comes in.
  if (!ec && size < (std::uintmax_t{1} << 30)) bytes.reserve(static_cast<std::size_t>(size));
  char buffer[64 * 1024];
  // The last, short read sets the stream's fail state but still leaves its count in gcount(). A
  // file of 100000 bytes comes as 65536 and then 34464; without the second condition the tail
  // would be lost.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buffer, buffer + in.gcount());
  }
  // Reaching the end of the file does not set bad(), so only a real read error gets here, and the
  // partial data is dropped.
  if (in.bad()) {
    error = "read error in '" + path + "'";
    bytes.clear();
    return false;
  }
  return true;
}

}  // namespace engine
