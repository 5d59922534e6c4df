#pragma once

#include <cstddef>
#include <vector>

#include "platform/text/text_layout.h"

namespace engine {

class TextMesh;

// Lays out a TextMesh (text placed in the world) into glyph quads in the object's local space,
// for the 3D drawing: one font point is `characterSize` local units, lines break only at '\n',
// and the block is centred on the object's origin (x and y), in the mesh's colour. Glyphs are
// rasterised at fontSize x pixelsPerPoint pixels (more for text seen large). Returns the number
// of quads appended to `out`.
std::size_t LayOutTextMesh(TextLayouter& layouter, const TextMesh& mesh, float pixelsPerPoint,
                           std::vector<GlyphQuad>& out);

}  // namespace engine
