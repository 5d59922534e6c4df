#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/render/mesh.h"

namespace engine {

// Decodes a glTF 2.0 mesh held in memory: a binary .glb, or a .gltf whose buffers are embedded
// as data URIs (nothing is read from disk: a buffer naming a file is refused). The triangles of
// every primitive of the file's first mesh are joined into one Mesh; positions are required,
// normals and the first texture coordinates are taken when present (flat normals otherwise).
// Returns null and sets `error` to a one-line reason when the bytes are not such a mesh.
std::shared_ptr<Mesh> DecodeMesh(std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace engine
