#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/render/texture.h"

namespace engine {

// Decodes a PNG (or any other format stb_image reads) held in memory into an RGBA texture.
// Returns null and sets `error` to a one-line reason when the bytes are not a readable image.
std::shared_ptr<Texture> DecodeTexture(std::span<const std::uint8_t> bytes, std::string& error);

// What stands for a texture that did not decode: an 8 x 8 check of magenta and black 2 x 2
// cells, impossible to miss on screen, named `name`.
std::shared_ptr<Texture> PlaceholderTexture(std::string_view name);

}  // namespace engine
