#pragma once

// MD5 digests of package files, as lower-case hex, the form the version check hands out.

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace devserver {

// The digest of a file's content; nullopt when the file cannot be read.
std::optional<std::string> FileMd5(const std::string& path);

// Remembers the digest of each file it was asked about, so that a package is read once.
// Thread-safe.
class DigestCache {
 public:
  std::optional<std::string> Get(const std::string& path);

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> digests_;
};

}  // namespace devserver
