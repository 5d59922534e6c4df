#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace engine::sdk_files {

// Writes `content` to `file` so that a crash leaves either the old file or the new one: the
// bytes go to "<file>.tmp", are flushed to the disk, and the temporary file is renamed over
// `file`. Missing folders are made. Answers the reason on failure (the old file is kept).
std::optional<std::string> WriteReplacing(const std::filesystem::path& file,
                                          const std::string& content);

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> ReadAll(const std::filesystem::path& file);

// A random lower-case hexadecimal text of `digits` digits.
std::string RandomHex(int digits);

}  // namespace engine::sdk_files
