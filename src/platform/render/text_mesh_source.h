#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/render/mesh.h"

namespace engine {

class TextMesh;
class Texture;

// The glyphs of one TextMesh as the text layout sets them: quads in the object's own space (x to
// the right, y up, in world units: font size times character size) and the glyph atlas they
// sample, whose alpha is the coverage.
struct TextMeshGlyphs {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint32_t> indices;
  const Texture* atlas = nullptr;
};

// The seam through which the text layout puts text meshes in the world: an engine service whose
// `layout` the drawing calls for every visible TextMesh each frame, with emptied glyphs (their
// capacity kept). It returns false when there is nothing to draw. No service, or no `layout`,
// draws no text meshes. The glyphs are drawn in the TextMesh's colour, blended, unlit.
struct TextMeshSource {
  std::function<bool(const TextMesh& text, TextMeshGlyphs& glyphs)> layout;
};

}  // namespace engine
