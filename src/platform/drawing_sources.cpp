/*
 * Installs callbacks on three drawing services, through which they get their content from the UI
 * and text layers. The two canvas callbacks pass the list on to UiDrawListBuilder; the text mesh
 * one lays the text out into quads and turns these into vertices and indices. The callbacks hold
 * the engine by reference and look up the builder or text system at each call, so the engine must
 * outlive them.
 */
#include "platform/drawing_sources.h"

#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/text_mesh.h"
#include "platform/render/text_mesh_source.h"
#include "platform/render/ui_draw_source.h"
#include "platform/render/world_canvas_source.h"
#include "platform/text/text_layout.h"
#include "platform/text/text_mesh_layout.h"
#include "platform/text/text_system.h"
#include "platform/ui/ui_draw_list_builder.h"

namespace engine {

namespace {
// Glyph pixels per font point of a text mesh: enough for a mesh seen across a phone screen.
constexpr float kTextMeshPixelsPerPoint = 4.0f;
}  // namespace

void ConnectDrawingSources(Engine& engine) {
  engine.Service<UiDrawSource>().fill = [&engine](UiDrawList& list) {
    engine.Service<UiDrawListBuilder>().Build(list);
  };
  engine.Service<WorldCanvasSource>().fill = [&engine](WorldCanvasDrawList& list) {
    engine.Service<UiDrawListBuilder>().BuildWorld(list);
  };
  // The quads' buffer lives with the seam, so warm frames make no allocation.
  auto quads = std::make_shared<std::vector<GlyphQuad>>();
  engine.Service<TextMeshSource>().layout = [&engine, quads](const TextMesh& mesh,
                                                             TextMeshGlyphs& glyphs) {
    TextSystem& text = engine.Service<TextSystem>();
    TextLayouter layouter(text);
    quads->clear();
    // With nothing laid out, glyphs is left untouched and the caller learns it from the false.
    if (LayOutTextMesh(layouter, mesh, kTextMeshPixelsPerPoint, *quads) == 0) return false;
    for (const GlyphQuad& q : *quads) {
      // Indices are offset by the vertices already in glyphs: starting from empty, the second quad
      // has base 4 and gets 4, 5, 6 and 4, 6, 7, two triangles sharing a diagonal.
      const auto base = static_cast<std::uint32_t>(glyphs.vertices.size());
      const Vector3 normal{0.0f, 0.0f, -1.0f};
      glyphs.vertices.push_back(
          {{q.rect.xMin(), q.rect.yMin(), 0.0f}, normal, {q.uv.xMin(), q.uv.yMin()}});
      glyphs.vertices.push_back(
          {{q.rect.xMax(), q.rect.yMin(), 0.0f}, normal, {q.uv.xMax(), q.uv.yMin()}});
      glyphs.vertices.push_back(
          {{q.rect.xMax(), q.rect.yMax(), 0.0f}, normal, {q.uv.xMax(), q.uv.yMax()}});
      glyphs.vertices.push_back(
          {{q.rect.xMin(), q.rect.yMax(), 0.0f}, normal, {q.uv.xMin(), q.uv.yMax()}});
      for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) glyphs.indices.push_back(base + k);
    }
    glyphs.atlas = text.atlas().texture().get();
    return true;
  };
}

}  // namespace engine
