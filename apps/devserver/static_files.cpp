/*
 * Maps a request path to a file under the root and streams that file, whole or in part.
 * ResolveStaticPath yields a status and, for 200 only, the path to hand to ServeFile. ServeFile
 * measures the file, lets ParseByteRange fit the Range header to that size, sets status and
 * headers, and leaves a provider that reads the body in chunks after it has returned. The faults
 * can switch ranges off or end the body early.
 */
#include "apps/devserver/static_files.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

namespace devserver {
namespace {

namespace fs = std::filesystem;

bool IsInside(const fs::path& root, const fs::path& candidate) {
  const auto [rootEnd, _] =
      std::mismatch(root.begin(), root.end(), candidate.begin(), candidate.end());
  return rootEnd == root.end();
}

// A run of decimal digits. One too big for 64 bits saturates: as a bound it lies past the end of
// any file, where a range's end is clamped and its start unsatisfiable.
std::optional<std::uint64_t> ParseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The test comes before the multiplication, so nothing wraps. Once at kMax, the value stays
    // there for the remaining digits.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

// The range unit is compared without case.
bool HasBytesUnit(std::string_view header) {
  constexpr std::string_view kUnit = "bytes=";
  if (header.size() < kUnit.size()) return false;
  for (std::size_t i = 0; i < kUnit.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(header[i])) != kUnit[i]) return false;
  }
  return true;
}

}  // namespace

// Gives 403 for a path that is malformed or leads outside the root, and 404 for one that names no
// regular file, such as a folder or the empty path. A leading slash is refused because joining an
// absolute path would discard the root.
ResolvedPath ResolveStaticPath(const fs::path& root, std::string_view relative) {
  if (relative.find('\\') != std::string_view::npos ||
      relative.find('\0') != std::string_view::npos || (!relative.empty() && relative[0] == '/')) {
    return {403, {}};
  }
  std::string_view rest = relative;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    // Only a whole segment counts, so a name such as "a..b" passes.
    if (segment == "." || segment == "..") return {403, {}};
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  }
  std::error_code error;
  const fs::path joined = root / fs::path(std::string(relative));
  // Symbolic links are resolved here, so the check below sees where a link really leads. The weak
  // form accepts a missing tail, which then ends as 404.
  const fs::path resolved = fs::weakly_canonical(joined, error);
  if (error) return {404, {}};
  if (!IsInside(root, resolved)) return {403, {}};
  if (!fs::is_regular_file(resolved, error)) return {404, {}};
  return {200, resolved};
}

// For a size of 1000, "bytes=200-299" gives 200 to 299, "bytes=-100" gives 900 to 999,
// "bytes=990-2000" gives 990 to 999, and "bytes=1000-" is unsatisfiable. Both ends are inclusive.
// Malformed headers and lists of ranges give the default ByteRange, the same value ServeFile uses
// to ignore a range.
ByteRange ParseByteRange(std::string_view header, std::uint64_t size) {
  if (!HasBytesUnit(header)) return {};
  const std::string_view bounds = header.substr(std::string_view("bytes=").size());
  const std::size_t dash = bounds.find('-');
  if (dash == std::string_view::npos || bounds.find(',') != std::string_view::npos) return {};
  const std::string_view from = bounds.substr(0, dash);
  const std::string_view to = bounds.substr(dash + 1);
  ByteRange range;
  range.kind = ByteRange::Kind::kSlice;
  if (from.empty()) {
    const std::optional<std::uint64_t> suffix = ParseNumber(to);
    if (!suffix) return {};
    // Returning here for an empty file also keeps size - 1 below from wrapping.
    if (*suffix == 0 || size == 0) return {ByteRange::Kind::kUnsatisfiable, 0, 0};
    range.first = size - std::min(*suffix, size);
    range.last = size - 1;
    return range;
  }
  const std::optional<std::uint64_t> first = ParseNumber(from);
  if (!first) return {};
  // The 0 for an empty file only avoids wrapping; any start is then at or past the size and is
  // rejected below.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!to.empty()) {
    const std::optional<std::uint64_t> end = ParseNumber(to);
    // Reversed bounds are judged before the size is considered, so "bytes=9-5" is ignored even for
    // a 3-byte file.
    if (!end || *end < *first) return {};
    last = std::min(*end, last);
  }
  if (*first >= size) return {ByteRange::Kind::kUnsatisfiable, 0, 0};
  range.first = *first;
  range.last = last;
  return range;
}

const char* ContentTypeFor(const fs::path& file) {
  static constexpr std::array<std::pair<std::string_view, const char*>, 9> kTypes = {{
      {".zip", "application/zip"},
      {".json", "application/json"},
      {".txt", "text/plain"},
      {".lua", "text/plain"},
      {".html", "text/html"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".mp3", "audio/mpeg"},
      {".ogg", "audio/ogg"},
  }};
  // Only the last extension counts, and case matters: "a.PNG" falls through to the default type.
  const std::string extension = file.extension().string();
  for (const auto& [suffix, type] : kTypes) {
    if (extension == suffix) return type;
  }
  return "application/octet-stream";
}

void ServeFile(const fs::path& file, std::string_view rangeHeader, const FaultEffects& faults,
               httplib::Response& res) {
  std::error_code error;
  const std::uint64_t size = fs::file_size(file, error);
  // Shared ownership keeps the stream open for the provider, which runs after this function has
  // returned, and lets the lambda be copied.
  auto stream = std::make_shared<std::ifstream>(file, std::ios::binary);
  if (error || !*stream) {
    res.status = 404;
    return;
  }
  res.set_header("Accept-Ranges", "bytes");

  ByteRange range = faults.ignoreRange ? ByteRange{} : ParseByteRange(rangeHeader, size);
  if (range.kind == ByteRange::Kind::kUnsatisfiable) {
    res.status = 416;
    // The error handler in DevServer::Start recognises this 416 by its Content-Range and leaves it
    // alone.
    res.set_header("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  std::uint64_t first = 0;
  std::uint64_t length = size;
  res.status = 200;
  if (range.kind == ByteRange::Kind::kSlice) {
    first = range.first;
    length = range.last - range.first + 1;
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                        std::to_string(range.last) + "/" + std::to_string(size));
  }
  // The provider is called with offsets into the slice being sent. The connection is cut (the
  // provider gives up) once dropAfterBytes bytes went out, although Content-Length promised more.
  const std::uint64_t cutAt =
      faults.dropAfterBytes ? std::min<std::uint64_t>(*faults.dropAfterBytes, length) : length;
  // With a length of 1000, dropping after 300 bytes cuts at 300; a limit of 1000 or more cuts
  // nothing.
  const bool cut = faults.dropAfterBytes.has_value() && cutAt < length;
  res.set_content_provider(
      static_cast<std::size_t>(length), ContentTypeFor(file),
      [stream, first, cutAt, cut](std::size_t offset, std::size_t want, httplib::DataSink& sink) {
        if (offset >= cutAt) return !cut;
        std::array<char, 64 * 1024> buffer{};
        // Sends at most 64 KiB per call and never passes cutAt; the library calls again with a
        // higher offset for the rest.
        const std::uint64_t count = std::min<std::uint64_t>({want, buffer.size(), cutAt - offset});
        stream->seekg(static_cast<std::streamoff>(first + offset));
        stream->read(buffer.data(), static_cast<std::streamsize>(count));
        const std::streamsize got = stream->gcount();
        // Nothing could be read, for instance because the file shrank after it was measured: give
        // up, as the promised length cannot be met.
        if (got <= 0) return false;
        return sink.write(buffer.data(), static_cast<std::size_t>(got));
      });
}

}  // namespace devserver
