#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace engine {

// Writes 8-bit RGBA pixels (rows from the top, width * height * 4 bytes) as a PNG file. The
// file is written beside its final name and renamed into place, so a failed write leaves no
// half picture. Returns false with `error` naming the file and the cause.
bool WritePng(const std::filesystem::path& path, int width, int height,
              std::span<const std::uint8_t> rgba, std::string& error);

}  // namespace engine
