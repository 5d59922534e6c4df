#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace engine::testing {

struct ZipEntry {
  std::string name;  // a name ending in '/' is a directory entry
  std::string content;
};

// Writes a ZIP file with UTF-8 entry names, creating its folder. Contents are stored
// uncompressed, so a test can find them in the file and damage them. Failures are test failures.
void WriteStoredZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

}  // namespace engine::testing
