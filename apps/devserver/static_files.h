#pragma once

// Serves files from the static root for GET and HEAD, with single byte ranges.
//
// Paths are checked before anything touches the disk: a path with a backslash, a NUL, or a "."
// or ".." segment is refused with 403 (the server has already decoded %2e%2e%2f into "../", so
// encoded traversal lands here too); a path that resolves outside the root through a symbolic
// link is refused with 403; anything that is not a regular file is 404.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "apps/devserver/faults.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace devserver {

struct ResolvedPath {
  int status = 200;  // 200: `file` is a regular file inside the root; else 403 or 404
  std::filesystem::path file;
};

// `root` must be canonical; `relative` is the decoded URL path below the base, without a
// leading '/' (e.g. "packages/res_3.zip").
ResolvedPath ResolveStaticPath(const std::filesystem::path& root, std::string_view relative);

struct ByteRange {
  enum class Kind { kWhole, kSlice, kUnsatisfiable };
  Kind kind = Kind::kWhole;
  std::uint64_t first = 0;  // both inclusive, valid for kSlice
  std::uint64_t last = 0;
};

// Interprets a Range header value for a body of `size` bytes: "bytes=N-", "bytes=N-M" and
// "bytes=-S" (the last S bytes), the unit in any case. A header to be ignored gives kWhole (a
// server may always send the whole body): an empty one, another unit, several ranges, or one
// that is malformed or ends before it starts. An end past the last byte, however large, is
// clamped to it; a first byte at or past the end gives kUnsatisfiable.
ByteRange ParseByteRange(std::string_view header, std::uint64_t size);

// Content type by file extension; application/octet-stream when unknown.
const char* ContentTypeFor(const std::filesystem::path& file);

// Answers with `file` (already resolved): 200, 206 with Content-Range, or 416 with
// "Content-Range: bytes */<size>". `rangeHeader` is the request's Range value (may be empty).
// The faults may ignore the range or cut the body after dropAfterBytes bytes while still
// announcing the full Content-Length.
void ServeFile(const std::filesystem::path& file, std::string_view rangeHeader,
               const FaultEffects& faults, httplib::Response& res);

}  // namespace devserver
