#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/render/texture.h"

namespace engine {

// Decodes a PNG (or any other format stb_image reads) held in memory into an RGBA texture.
// Returns null and sets `error` to a one-line reason when the bytes are not a readable image.
std::shared_ptr<Texture> DecodeTexture(std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace engine
