#pragma once

// File helpers shared by the pipeline's commands.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pack {

// The whole file; nullopt when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadAll(const std::filesystem::path& file);

// Writes to "<file>.temp" and renames it over `file`, creating the folders on the way. Empty on
// success, else the reason.
std::string WriteAll(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

// The regular files below `root` as relative "/" paths, sorted. Listing faults go to `errors`.
std::vector<std::string> FilesBelow(const std::filesystem::path& root,
                                    std::vector<std::string>& errors);

}  // namespace pack
