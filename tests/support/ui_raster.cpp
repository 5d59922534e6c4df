/*
 * Draws UI triangles in software into a colour buffer and a stencil buffer of equal size. Draw
 * takes commands in list order, because blending and mask steps depend on what earlier ones left,
 * and hands each triangle to Fill. Both buffers persist between Draw calls, so several lists can
 * be layered on one picture. Rows count from the bottom in both; At reads them that way and
 * WritePng flips them.
 */
#include "support/ui_raster.h"

#include <algorithm>
#include <cmath>

#include "platform/render/texture.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace engine::testing {
namespace {

// A missing, empty or too short texture samples as white, which leaves the vertex colour unchanged
// in the product. Coordinates outside 0 to 1 take the edge texel; there is no repeat.
Color Sample(const Texture* texture, Vector2 uv) {
  if (texture == nullptr || texture->width <= 0 || texture->height <= 0 ||
      texture->pixels.size() < static_cast<std::size_t>(texture->width) * texture->height * 4) {
    return Color::white();
  }
  const int x = std::clamp(static_cast<int>(uv.x * static_cast<float>(texture->width)), 0,
                           texture->width - 1);
  // Texture coordinates count from the bottom, pixel rows from the top.
  const int y = std::clamp(static_cast<int>((1.0f - uv.y) * static_cast<float>(texture->height)), 0,
                           texture->height - 1);
  const std::uint8_t* p =
      texture->pixels.data() + (static_cast<std::size_t>(y) * texture->width + x) * 4;
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// Twice the signed area of a, b, p, positive when they run counter-clockwise with y up. For (0,0),
// (4,0), (0,4) it gives 16.
float Edge(Vector2 a, Vector2 b, Vector2 p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

}  // namespace

UiRaster::UiRaster(int width, int height, float scale, Color clear)
    : width_(width),
      height_(height),
      scale_(scale),
      pixels_(static_cast<std::size_t>(width) * height, clear),
      stencil_(static_cast<std::size_t>(width) * height, 0) {}

void UiRaster::Draw(const UiDrawList& list) {
  for (const UiDrawCommand& command : list.commands) {
    // Indices left over after the last full triangle are ignored: a count of 7 draws two
    // triangles.
    for (std::uint32_t i = 0; i + 2 < command.indexCount; i += 3) {
      Fill(list, command, command.firstIndex + i);
    }
  }
}

void UiRaster::Fill(const UiDrawList& list, const UiDrawCommand& command, std::uint32_t first) {
  const UiVertex* v[3];
  Vector2 p[3];
  for (int k = 0; k < 3; ++k) {
    // at() throws on an index out of range, so a malformed list fails the test instead of reading
    // stray memory.
    v[k] = &list.vertices.at(list.indices.at(first + static_cast<std::uint32_t>(k)));
    p[k] = {v[k]->position.x * scale_, v[k]->position.y * scale_};
  }
  const float area = Edge(p[0], p[1], p[2]);
  // A triangle without area covers nothing and would divide by zero below.
  if (area == 0.0f) return;
  // The bounding box is cut to the picture. A triangle wholly outside leaves an empty range, so
  // the loops do not run.
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].x, p[1].x, p[2].x}))));
  const int x1 =
      std::min(width_ - 1, static_cast<int>(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].y, p[1].y, p[2].y}))));
  const int y1 =
      std::min(height_ - 1, static_cast<int>(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const Vector2 c{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
      // Each weight belongs to the vertex opposite its edge, and they sum to 1. Dividing by the
      // signed area makes them positive inside for either winding. In the triangle (0,0), (4,0),
      // (0,4) the centre (0.5, 0.5) gets 0.75, 0.125 and 0.125.
      const float w0 = Edge(p[1], p[2], c) / area;
      const float w1 = Edge(p[2], p[0], c) / area;
      const float w2 = Edge(p[0], p[1], c) / area;
      if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
      const std::size_t at = static_cast<std::size_t>(y) * width_ + x;
      int& stencil = stencil_[at];
      if (stencil != command.stencilRef) continue;
      // Masks change the stencil and no colour. A push at reference 0 leaves 1, content with
      // reference 1 then draws only there, and a pop at 1 restores 0. A pixel on an edge shared by
      // two triangles of one mask steps once, since the second finds the stencil changed.
      if (command.kind == UiDrawCommand::Kind::PushMask) {
        stencil = command.stencilRef + 1;
        continue;
      }
      if (command.kind == UiDrawCommand::Kind::PopMask) {
        stencil = command.stencilRef - 1;
        continue;
      }
      const Vector2 uv{v[0]->uv.x * w0 + v[1]->uv.x * w1 + v[2]->uv.x * w2,
                       v[0]->uv.y * w0 + v[1]->uv.y * w1 + v[2]->uv.y * w2};
      Color tint{v[0]->color.r * w0 + v[1]->color.r * w1 + v[2]->color.r * w2,
                 v[0]->color.g * w0 + v[1]->color.g * w1 + v[2]->color.g * w2,
                 v[0]->color.b * w0 + v[1]->color.b * w1 + v[2]->color.b * w2,
                 v[0]->color.a * w0 + v[1]->color.a * w1 + v[2]->color.a * w2};
      const Color texel = Sample(command.texture, uv);
      Color src = command.alphaOnly ? Color{tint.r, tint.g, tint.b, tint.a * texel.a}
                                    : Color{tint.r * texel.r, tint.g * texel.g, tint.b * texel.b,
                                            tint.a * texel.a};
      Color& dst = pixels_[at];
      // Only alpha is clamped here; colour channels keep their range until WritePng. White at
      // alpha 0.25 over opaque black gives 0.25 grey, still opaque.
      const float a = std::clamp(src.a, 0.0f, 1.0f);
      dst = {src.r * a + dst.r * (1.0f - a), src.g * a + dst.g * (1.0f - a),
             src.b * a + dst.b * (1.0f - a), a + dst.a * (1.0f - a)};
    }
  }
}

// At scale 0.25, screen x 100 reads column 25. Points off the screen read the nearest edge pixel.
Color UiRaster::At(float screenX, float screenY) const {
  const int x = std::clamp(static_cast<int>(screenX * scale_), 0, width_ - 1);
  const int y = std::clamp(static_cast<int>(screenY * scale_), 0, height_ - 1);
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

bool UiRaster::WritePng(const std::string& path) const {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width_) * height_ * 4);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      // PNG rows from the top.
      const Color& c = pixels_[static_cast<std::size_t>(height_ - 1 - y) * width_ + x];
      std::uint8_t* out = bytes.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
      const float channels[4] = {c.r, c.g, c.b, c.a};
      for (int k = 0; k < 4; ++k) {
        // Rounds to nearest, so 0.5 becomes 128 and not 127.
        out[k] = static_cast<std::uint8_t>(std::lround(std::clamp(channels[k], 0.0f, 1.0f) * 255));
      }
    }
  }
  return stbi_write_png(path.c_str(), width_, height_, 4, bytes.data(), width_ * 4) != 0;
}

}  // namespace engine::testing
