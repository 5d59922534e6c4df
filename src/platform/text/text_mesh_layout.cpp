/*
 * Converts a TextMesh's sizes into layout settings and lets TextLayouter place the text around the
 * origin.
 */
#include "platform/text/text_mesh_layout.h"

#include <cmath>

#include "platform/render/text_mesh.h"

namespace engine {

std::size_t LayOutTextMesh(TextLayouter& layouter, const TextMesh& mesh, float pixelsPerPoint,
                           std::vector<GlyphQuad>& out) {
  if (mesh.fontSize <= 0 || !(mesh.characterSize > 0.0f) || !std::isfinite(mesh.characterSize)) {
    return 0;
  }
  TextLayoutSettings settings;
  settings.fontSize = static_cast<float>(mesh.fontSize) * mesh.characterSize;
  // Dividing by characterSize cancels it out of the raster size: fontSize 20, characterSize 0.1
  // and 2 pixels per point give a 2-unit font at 20 pixels per unit, so 40 pixels.
  settings.pixelsPerUnit =
      (pixelsPerPoint > 0.0f && std::isfinite(pixelsPerPoint) ? pixelsPerPoint : 1.0f) /
      mesh.characterSize;
  settings.horizontal = TextLayoutSettings::Horizontal::Center;
  settings.vertical = TextLayoutSettings::Vertical::Middle;
  settings.wrap = false;
  settings.color = mesh.color;
  // A zero-size rect at the origin: centring places the block around it.
  return layouter.LayOut(mesh.text, Rect(0.0f, 0.0f, 0.0f, 0.0f), settings, out);
}

}  // namespace engine
