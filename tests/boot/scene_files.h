#pragma once

// Scene files for the boot tests, written into a temporary folder.

#include <filesystem>
#include <string>
#include <vector>

namespace boot_testing {

// Writes <dir>/<name>.json holding one empty top-level object per name in `objects`, and
// returns its path.
std::filesystem::path WriteScene(const std::filesystem::path& dir, const std::string& name,
                                 const std::vector<std::string>& objects);

}  // namespace boot_testing
