#include "platform/ui/scratch_cover.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

std::uint8_t ToByte(float channel) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

// Clips [lo, hi] (inclusive) to [min, max]; false when nothing is left.
bool Clip(float lo, float hi, float min, float max, float& outLo, float& outHi) {
  outLo = std::max(lo, min);
  outHi = std::min(hi, max);
  return outLo <= outHi;
}

// The interval of x on the line y = py where a linear form a*x + b lies within [lo, hi].
bool Band(float a, float b, float lo, float hi, float& x0, float& x1) {
  if (a == 0.0f) {
    if (b < lo || b > hi) return false;
    x0 = -INFINITY;
    x1 = INFINITY;
    return true;
  }
  float p = (lo - b) / a;
  float q = (hi - b) / a;
  if (p > q) std::swap(p, q);
  x0 = p;
  x1 = q;
  return true;
}

}  // namespace

ScratchCover::ScratchCover() : texture_(std::make_shared<Texture>()) {}

void ScratchCover::Reset(int width, int height, Color color) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const std::uint8_t px[4] = {ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
  original_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (std::size_t i = 0; i < original_.size(); i += 4) std::copy(px, px + 4, &original_[i]);
  texture_->width = width;
  texture_->height = height;
  Restore();
}

bool ScratchCover::Reset(int width, int height, const std::uint8_t* rgba, std::size_t size) {
  if (width < 0 || height < 0 ||
      size != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 ||
      (size > 0 && rgba == nullptr)) {
    return false;
  }
  original_.assign(rgba, rgba + size);
  texture_->width = width;
  texture_->height = height;
  Restore();
  return true;
}

void ScratchCover::Restore() {
  texture_->pixels = original_;
  startAlpha_ = 0;
  for (std::size_t i = 3; i < original_.size(); i += 4) startAlpha_ += original_[i];
  erased_ = 0;
  ++texture_->revision;
}

std::uint8_t ScratchCover::AlphaAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  return texture_->pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width()) +
                           static_cast<std::size_t>(x)) *
                              4 +
                          3];
}

std::uint64_t ScratchCover::Erase(Vector2 from, Vector2 to, const ScratchBrush& brush) {
  const float r = brush.radius;
  const int w = width();
  const int h = height();
  if (!(r > 0.0f) || w == 0 || h == 0 || !std::isfinite(from.x) || !std::isfinite(from.y) ||
      !std::isfinite(to.x) || !std::isfinite(to.y)) {
    return 0;
  }
  const float soft = std::clamp(brush.softness, 0.0f, r);
  const float core = r - soft;  // fully erased within this distance
  const float r2 = r * r;
  const float core2 = core * core;

  // The segment's direction and length; a dot when they coincide.
  const float dx = to.x - from.x;
  const float dy = to.y - from.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  const float ux = length > 0.0f ? dx / length : 1.0f;
  const float uy = length > 0.0f ? dy / length : 0.0f;

  const int yMin = std::max(0, static_cast<int>(std::floor(std::min(from.y, to.y) - r - 0.5f)));
  const int yMax = std::min(h - 1, static_cast<int>(std::ceil(std::max(from.y, to.y) + r - 0.5f)));
  std::uint8_t* pixels = texture_->pixels.data();
  std::uint64_t erased = 0;

  for (int y = yMin; y <= yMax; ++y) {
    const float py = static_cast<float>(y) + 0.5f;
    // The row meets the stroke (a capsule, which is convex) in one interval: the union of the
    // two end discs and the band between them.
    float lo = INFINITY;
    float hi = -INFINITY;
    for (const Vector2& end : {from, to}) {
      const float ey = py - end.y;
      const float d2 = r2 - ey * ey;
      if (d2 < 0.0f) continue;
      const float half = std::sqrt(d2);
      lo = std::min(lo, end.x - half);
      hi = std::max(hi, end.x + half);
    }
    if (length > 0.0f) {
      // Along the segment: 0 <= u.(p - from) <= length; across it: |n.(p - from)| <= r, with
      // n = (-uy, ux). Both are linear in x on this row.
      float a0 = 0.0f;
      float a1 = 0.0f;
      float b0 = 0.0f;
      float b1 = 0.0f;
      if (Band(ux, uy * (py - from.y) - ux * from.x, 0.0f, length, a0, a1) &&
          Band(-uy, ux * (py - from.y) + uy * from.x, -r, r, b0, b1)) {
        float x0 = 0.0f;
        float x1 = 0.0f;
        if (Clip(a0, a1, b0, b1, x0, x1)) {
          lo = std::min(lo, x0);
          hi = std::max(hi, x1);
        }
      }
    }
    if (!(lo <= hi)) continue;
    // Pixels whose centres fall inside [lo, hi].
    const int x0 = std::max(0, static_cast<int>(std::ceil(lo - 0.5f)));
    const int x1 = std::min(w - 1, static_cast<int>(std::floor(hi - 0.5f)));
    std::uint8_t* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4;
    for (int x = x0; x <= x1; ++x) {
      std::uint8_t& alpha = row[static_cast<std::size_t>(x) * 4 + 3];
      if (alpha == 0) continue;
      std::uint8_t target = 0;
      if (soft > 0.0f) {
        // Distance from the pixel's centre to the segment.
        const float px = static_cast<float>(x) + 0.5f;
        const float qx = px - from.x;
        const float qy = py - from.y;
        const float along = std::clamp(qx * ux + qy * uy, 0.0f, length);
        const float ex = qx - along * ux;
        const float ey = qy - along * uy;
        const float d2 = ex * ex + ey * ey;
        if (d2 > core2) {
          const float share = (std::sqrt(d2) - core) / soft;  // 0 at the core, 1 at the rim
          target = static_cast<std::uint8_t>(std::lround(std::clamp(share, 0.0f, 1.0f) * 255.0f));
        }
      }
      if (target < alpha) {
        erased += static_cast<std::uint64_t>(alpha - target);
        alpha = target;
      }
    }
  }
  if (erased > 0) {
    erased_ += erased;
    ++texture_->revision;
  }
  return erased;
}

double ScratchCover::progress() const {
  if (texture_->pixels.empty()) return 0.0;
  if (startAlpha_ == 0) return 1.0;
  return static_cast<double>(erased_) / static_cast<double>(startAlpha_);
}

double ScratchCover::RecountProgress() const {
  if (texture_->pixels.empty()) return 0.0;
  if (startAlpha_ == 0) return 1.0;
  std::uint64_t left = 0;
  for (std::size_t i = 3; i < texture_->pixels.size(); i += 4) left += texture_->pixels[i];
  return 1.0 - static_cast<double>(left) / static_cast<double>(startAlpha_);
}

}  // namespace engine
