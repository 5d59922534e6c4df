/*
 * Turns an image's type, fill settings and sprite into quads and triangles for a mesh writer. The
 * entry point at the end rejects unusable rects, finds the sprite's area in its texture once, then
 * hands rect and area to the writer for the image type. Positions and texture coordinates are cut
 * by matching fractions, except in sliced images, where the two are cut separately so that borders
 * keep their size.
 */
#include "platform/ui/image_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "platform/ui/image.h"
#include "platform/ui/ui_mesh_writer.h"

namespace engine {
namespace {

// The sprite's area in its texture, in texture coordinates, and its size in pixels.
Rect SpriteUv(const Image& image, Vector2& pixels) {
  // A size of zero tells the callers that the sprite's size is unknown.
  pixels = {0.0f, 0.0f};
  const Sprite* sprite = image.sprite.get();
  if (sprite == nullptr) return {0.0f, 0.0f, 1.0f, 1.0f};
  Vector2 size = sprite->textureSize;
  // The size recorded in the sprite wins; the texture's own size is used only when a recorded side
  // is not positive.
  if ((size.x <= 0.0f || size.y <= 0.0f) && sprite->texture != nullptr) {
    size = {static_cast<float>(sprite->texture->width),
            static_cast<float>(sprite->texture->height)};
  }
  // Set before the checks below, so tiling and slicing still get the sprite's size when only the
  // texture's size is unknown.
  pixels = sprite->rect.size();
  if (size.x <= 0.0f || size.y <= 0.0f || sprite->rect.width <= 0.0f ||
      sprite->rect.height <= 0.0f) {
    return {0.0f, 0.0f, 1.0f, 1.0f};
  }
  // For example, a 64 by 32 sprite at (64, 0) in a 256 by 128 texture gives (0.25, 0, 0.25, 0.25).
  return {sprite->rect.x / size.x, sprite->rect.y / size.y, sprite->rect.width / size.x,
          sprite->rect.height / size.y};
}

// Part of a rect (or of its texture area) between fractions a and b along each axis.
Rect Sub(Rect r, float x0, float x1, float y0, float y1) {
  return {r.x + r.width * x0, r.y + r.height * y0, r.width * (x1 - x0), r.height * (y1 - y0)};
}

// Negative, infinite and NaN borders count as no border.
float Finite(float v) {
  return std::isfinite(v) && v > 0.0f ? v : 0.0f;
}

void WriteSliced(const Image& image, Rect rect, Rect uv, Vector2 pixels, UiMeshWriter& w) {
  float left = Finite(image.borderMin.x);
  float bottom = Finite(image.borderMin.y);
  float right = Finite(image.borderMax.x);
  float top = Finite(image.borderMax.y);
  // Texture fractions of the borders: one sprite pixel a unit; without a sprite, the rect's.
  const float spriteW = pixels.x > 0.0f ? pixels.x : rect.width;
  const float spriteH = pixels.y > 0.0f ? pixels.y : rect.height;
  // The fractions come from the borders before they are shrunk below, so a small rect still shows
  // the whole border art, only squeezed. With a sprite 100 wide and borders of 20 and 30, u0 is
  // 0.2 and u1 is 0.7.
  const float u0 = spriteW > 0.0f ? std::min(left / spriteW, 1.0f) : 0.0f;
  // Never below u0, so borders wider than the sprite leave an empty middle instead of a reversed
  // one.
  const float u1 = spriteW > 0.0f ? std::max(1.0f - right / spriteW, u0) : 1.0f;
  const float v0 = spriteH > 0.0f ? std::min(bottom / spriteH, 1.0f) : 0.0f;
  const float v1 = spriteH > 0.0f ? std::max(1.0f - top / spriteH, v0) : 1.0f;
  if (left + right > rect.width && left + right > 0.0f) {
    // Borders of 20 and 30 in a rect 25 wide get k = 0.5 and become 10 and 15, which meet with no
    // middle left.
    const float k = rect.width / (left + right);
    left *= k;
    right *= k;
  }
  if (bottom + top > rect.height && bottom + top > 0.0f) {
    const float k = rect.height / (bottom + top);
    bottom *= k;
    top *= k;
  }
  const float xs[4] = {rect.xMin(), rect.xMin() + left, rect.xMax() - right, rect.xMax()};
  const float ys[4] = {rect.yMin(), rect.yMin() + bottom, rect.yMax() - top, rect.yMax()};
  const float us[4] = {0.0f, u0, u1, 1.0f};
  const float vs[4] = {0.0f, v0, v1, 1.0f};
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      const Rect part{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
      w.AddQuad(part, Sub(uv, us[i], us[i + 1], vs[j], vs[j + 1]));
    }
  }
}

// Both sides of pixels must be positive, which the caller checks: they are divisors here and the
// steps of the loops.
void WriteTiled(Rect rect, Rect uv, Vector2 pixels, UiMeshWriter& w) {
  float tileW = pixels.x;
  float tileH = pixels.y;
  // Keep the count bounded: a tiny tile on a huge rect grows instead.
  while ((rect.width / tileW) * (rect.height / tileH) > static_cast<float>(kMaxTiles)) {
    // Doubling both sides keeps the tile's proportions and quarters the ratio. A 1000 by 1000 rect
    // with 10 by 10 tiles starts at 10000, over the bound, and 20 by 20 tiles bring it to 2500.
    tileW *= 2.0f;
    tileH *= 2.0f;
  }
  for (float y = rect.yMin(); y < rect.yMax(); y += tileH) {
    const float h = std::min(tileH, rect.yMax() - y);
    for (float x = rect.xMin(); x < rect.xMax(); x += tileW) {
      const float wdt = std::min(tileW, rect.xMax() - x);
      // A cut tile shows the left or bottom part of the sprite at the normal scale: with tiles 10
      // wide in a rect 25 wide, the third is 5 wide and ends at texture fraction 0.5.
      w.AddQuad({x, y, wdt, h}, Sub(uv, 0.0f, wdt / tileW, 0.0f, h / tileH));
    }
  }
}

// Builds the sector as a fan of triangles around the centre. The outline bends at the rect's
// corners, so the sweep must stop at each corner it passes; a triangle spanning one would cut it
// off.
void WriteRadial(const Image& image, Rect rect, Rect uv, UiMeshWriter& w) {
  const float amount = image.fillAmount();
  const Vector2 c = rect.center();
  const float hw = rect.width * 0.5f;
  const float hh = rect.height * 0.5f;
  const float sign = image.fillClockwise ? 1.0f : -1.0f;
  auto uvOf = [&](Vector2 p) {
    return Vector2{uv.x + (p.x - rect.x) / rect.width * uv.width,
                   uv.y + (p.y - rect.y) / rect.height * uv.height};
  };
  // The point of the rect's edge in the direction `angle`, measured from straight up.
  auto edge = [&](float angle) {
    // The sign mirrors x, so the same rising angles sweep anticlockwise.
    const float dx = std::sin(angle) * sign;
    const float dy = std::cos(angle);
    float t = std::numeric_limits<float>::max();
    // The ray leaves the rect at the nearer of the two sides it heads for, hence the smaller
    // distance. A component close to zero is skipped, as it would never reach its side and would
    // divide by almost nothing.
    if (std::fabs(dx) > 1e-6f) t = std::min(t, hw / std::fabs(dx));
    if (std::fabs(dy) > 1e-6f) t = std::min(t, hh / std::fabs(dy));
    return Vector2{c.x + dx * t, c.y + dy * t};
  };
  const float end = amount * 2.0f * std::numbers::pi_v<float>;
  const float corner = std::atan2(hw, hh);
  // Angles of the four corners in sweep order. In a square, corner is 45 degrees and the stops are
  // 45, 135, 225 and 315; an amount of 0.25 ends at 90, giving one triangle up to the first corner
  // and one from there to the middle of the side.
  const float stops[4] = {corner, std::numbers::pi_v<float> - corner,
                          std::numbers::pi_v<float> + corner,
                          2.0f * std::numbers::pi_v<float> - corner};
  float from = 0.0f;
  Vector2 a = edge(0.0f);
  for (float stop : stops) {
    if (stop <= from) continue;
    const float to = std::min(stop, end);
    const Vector2 b = edge(to);
    w.AddTriangle(c, uvOf(c), a, uvOf(a), b, uvOf(b));
    a = b;
    from = to;
    if (to >= end) return;
  }
  // The part after the last corner, back towards the top centre; a square reaches it above an
  // amount of 0.875.
  if (from < end) {
    const Vector2 b = edge(end);
    w.AddTriangle(c, uvOf(c), a, uvOf(a), b, uvOf(b));
  }
}

void WriteFilled(const Image& image, Rect rect, Rect uv, UiMeshWriter& w) {
  const float t = image.fillAmount();
  if (t <= 0.0f) return;
  switch (image.fillMethod) {
    case Image::FillMethod::Horizontal:
      // Any origin other than 1 counts as 0.
      if (image.fillOrigin == 1) {
        // Rect and texture area are cut by the same fractions, so the sprite is uncovered as the
        // amount grows, not squeezed.
        w.AddQuad(Sub(rect, 1.0f - t, 1.0f, 0.0f, 1.0f), Sub(uv, 1.0f - t, 1.0f, 0.0f, 1.0f));
      } else {
        w.AddQuad(Sub(rect, 0.0f, t, 0.0f, 1.0f), Sub(uv, 0.0f, t, 0.0f, 1.0f));
      }
      break;
    case Image::FillMethod::Vertical:
      if (image.fillOrigin == 1) {
        w.AddQuad(Sub(rect, 0.0f, 1.0f, 1.0f - t, 1.0f), Sub(uv, 0.0f, 1.0f, 1.0f - t, 1.0f));
      } else {
        w.AddQuad(Sub(rect, 0.0f, 1.0f, 0.0f, t), Sub(uv, 0.0f, 1.0f, 0.0f, t));
      }
      break;
    case Image::FillMethod::Radial360:
      if (t >= 1.0f) {
        w.AddQuad(rect, uv);
      } else {
        WriteRadial(image, rect, uv, w);
      }
      break;
  }
}

}  // namespace

void WriteImageGeometry(const Image& image, Rect rect, UiMeshWriter& writer) {
  // Written as negated comparisons so that a NaN side is rejected too.
  if (!(rect.width > 0.0f) || !(rect.height > 0.0f) || !std::isfinite(rect.width) ||
      !std::isfinite(rect.height)) {
    return;
  }
  Vector2 pixels;
  const Rect uv = SpriteUv(image, pixels);
  switch (image.type) {
    case Image::Type::Simple:
      writer.AddQuad(rect, uv);
      break;
    case Image::Type::Sliced:
      WriteSliced(image, rect, uv, pixels, writer);
      break;
    case Image::Type::Tiled:
      if (pixels.x > 0.0f && pixels.y > 0.0f) {
        WriteTiled(rect, uv, pixels, writer);
      } else {
        writer.AddQuad(rect, uv);
      }
      break;
    case Image::Type::Filled:
      WriteFilled(image, rect, uv, writer);
      break;
  }
}

}  // namespace engine
