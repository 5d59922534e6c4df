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

// The regular files below `root` as relative "/" paths, sorted. A symbolic link counts under
// its own name: a link to a file is that file, a link to a folder is walked like one. A link
// that leads outside `root`, leads nowhere, or leads back to a folder that holds it is left out
// with a fault naming it, so no name ever leaves `root`. Listing faults go to `errors`.
std::vector<std::string> FilesBelow(const std::filesystem::path& root,
                                    std::vector<std::string>& errors);

// `path` made absolute, with its links and ".." resolved as far as it exists.
std::filesystem::path Resolved(const std::filesystem::path& path);

// Whether `inner` is `outer` or lies below it (both as given: make them canonical first).
bool IsWithin(const std::filesystem::path& outer, const std::filesystem::path& inner);

}  // namespace pack
