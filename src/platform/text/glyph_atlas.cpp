/*
 * Packs coverage bitmaps into one growing RGBA texture and turns their pixel places into texture
 * coordinates. Add moves a cursor (shelfX_, shelfY_) along the current shelf, opens a new shelf
 * when the row is full and calls Grow when the height runs out. Places are pixels counted from the
 * top, which growth leaves unchanged, so after a growth it is enough to call UvOf again; after
 * Reset the places themselves are void.
 */
#include "platform/text/glyph_atlas.h"

#include <algorithm>
#include <cstring>

namespace engine {
namespace {

constexpr int kPadding = 1;
constexpr int kSolidSize = 4;

// The colour is white even where alpha is 0, so blending neighbouring pixels at a glyph's edge
// does not darken it.
void FillEmpty(std::uint8_t* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    pixels[i * 4 + 0] = 255;
    pixels[i * 4 + 1] = 255;
    pixels[i * 4 + 2] = 255;
    pixels[i * 4 + 3] = 0;
  }
}

}  // namespace

GlyphAtlas::GlyphAtlas(int width, int initialHeight, int maxHeight)
    : texture_(std::make_shared<Texture>()), maxHeight_(std::max(maxHeight, initialHeight)) {
  texture_->width = std::max(width, 1);
  texture_->height = std::max(initialHeight, 1);
  const auto count = static_cast<std::size_t>(texture_->width) * texture_->height;
  texture_->pixels.resize(count * 4);
  FillEmpty(texture_->pixels.data(), count);
  AddSolidBlock();
}

// Must run on an empty atlas: the block then lands at pixel (1, 1), the same place after each
// Reset.
void GlyphAtlas::AddSolidBlock() {
  std::uint8_t solid[kSolidSize * kSolidSize];
  std::fill(std::begin(solid), std::end(solid), std::uint8_t{255});
  Add(kSolidSize, kSolidSize, solid, kSolidSize, solidX_, solidY_);
}

Vector2 GlyphAtlas::SolidUv() const {
  const Rect r = UvOf(solidX_, solidY_, kSolidSize, kSolidSize);
  return r.center();
}

bool GlyphAtlas::Grow() {
  if (texture_->height >= maxHeight_) return false;
  const int oldHeight = texture_->height;
  const int newHeight = std::min(oldHeight * 2, maxHeight_);
  const auto width = static_cast<std::size_t>(texture_->width);
  // The width is fixed and rows are stored from the top, so resize leaves the old rows in place
  // and appends the new ones below.
  texture_->pixels.resize(width * newHeight * 4);
  FillEmpty(texture_->pixels.data() + width * oldHeight * 4,
            width * static_cast<std::size_t>(newHeight - oldHeight));
  texture_->height = newHeight;
  ++texture_->revision;
  ++generation_;
  return true;
}

bool GlyphAtlas::Add(int w, int h, const std::uint8_t* coverage, int pitch, int& x, int& yTop) {
  if (w <= 0 || h <= 0) {
    x = 0;
    yTop = 0;
    return true;
  }
  const int padded = w + 2 * kPadding;
  const int paddedH = h + 2 * kPadding;
  if (padded > texture_->width) return false;
  // At width 1024 with shelfX_ 1010, a glyph 20 wide needs 22 and does not fit; the next shelf
  // starts below the tallest glyph of this one.
  if (shelfX_ + padded > texture_->width) {
    shelfY_ += shelfHeight_;
    shelfX_ = 0;
    shelfHeight_ = 0;
  }
  // A loop, as one doubling may not be enough for a tall bitmap. Pixel pointers are taken after it
  // because the resize in Grow can move the buffer.
  while (shelfY_ + paddedH > texture_->height) {
    if (!Grow()) return false;
  }
  x = shelfX_ + kPadding;
  yTop = shelfY_ + kPadding;
  const auto width = static_cast<std::size_t>(texture_->width);
  for (int row = 0; row < h; ++row) {
    std::uint8_t* dst = texture_->pixels.data() + ((yTop + row) * width + x) * 4;
    const std::uint8_t* src = coverage + static_cast<std::ptrdiff_t>(row) * pitch;
    // Only alpha is written; the colour is already white from FillEmpty.
    for (int col = 0; col < w; ++col) dst[col * 4 + 3] = src[col];
  }
  shelfX_ += padded;
  shelfHeight_ = std::max(shelfHeight_, paddedH);
  ++texture_->revision;
  return true;
}

void GlyphAtlas::Reset() {
  FillEmpty(texture_->pixels.data(), static_cast<std::size_t>(texture_->width) * texture_->height);
  shelfX_ = 0;
  shelfY_ = 0;
  shelfHeight_ = 0;
  AddSolidBlock();
  ++texture_->revision;
  ++generation_;
}

Rect GlyphAtlas::UvOf(int x, int yTop, int w, int h) const {
  const auto tw = static_cast<float>(texture_->width);
  const auto th = static_cast<float>(texture_->height);
  // Rows count from the top in the pixels, texture coordinates from the bottom.
  return {static_cast<float>(x) / tw, static_cast<float>(texture_->height - yTop - h) / th,
          static_cast<float>(w) / tw, static_cast<float>(h) / th};
}

}  // namespace engine
