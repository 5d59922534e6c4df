#pragma once

// Packaged-content URLs: "jar:file://<package>!/<entry>", e.g.
//   jar:file:///data/app/base.apk!/assets/scenes/Boot.json
// The package is a ZIP file on the local disk, named by a file URL; the entry is the name of a
// member of that ZIP. Both halves are percent-decoded, and raw UTF-8 passes through unchanged.
// The entry name must stay inside the package: it may not be empty, start with '/', hold a
// backslash, or have an empty, "." or ".." segment.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class JarUrl {
 public:
  // True when `url` starts with "jar:" (any case).
  static bool IsJarUrl(std::string_view url);

  // Nothing, with a message in `error`, for a malformed URL.
  static std::optional<JarUrl> Parse(std::string_view url, std::string& error);

  // The ZIP file on disk and the member name inside it.
  const std::string& packagePath() const { return packagePath_; }
  const std::string& entryName() const { return entryName_; }

  // Reads the whole entry. Errors: the package is missing or not a ZIP, the entry is missing or
  // is a directory, the entry fails its CRC or cannot be decompressed.
  bool ReadEntry(std::vector<std::uint8_t>& bytes, std::string& error) const;

 private:
  JarUrl(std::string packagePath, std::string entryName)
      : packagePath_(std::move(packagePath)), entryName_(std::move(entryName)) {}

  std::string packagePath_;
  std::string entryName_;
};

}  // namespace engine
