#pragma once

#include <cstdint>
#include <memory>

#include "platform/math/color.h"
#include "platform/math/vector2.h"
#include "platform/render/texture.h"

namespace engine {

// The round brush that scratches a cover: everything within `radius` pixels of the stroke is
// erased; with `softness` > 0 the outer `softness` pixels of that band are only thinned, fading
// from fully erased to untouched at the rim.
struct ScratchBrush {
  float radius = 16.0f;
  float softness = 0.0f;
};

// The cover of a scratch card: an RGBA texture drawn over the card whose alpha is how much of the
// card is still hidden, pixel by pixel, and a brush that erases it along strokes.
//
// Coordinates are texture pixels with (0, 0) at the top-left corner of the texture's first row
// (rows run from the top, as Texture keeps them); a pixel's centre is at (x + 0.5, y + 0.5).
//
// Erasing only lowers alpha (a pixel is never covered again until Reset). A stroke is the set of
// points within the brush's radius of a segment, so a drag drawn as segments between its
// positions leaves a continuous trail whatever the pointer's speed. Each stroke touches only the
// rows and spans the segment's band covers, and keeps the erased amount up to date as it goes:
// progress() is a division, never a pass over the pixels. After a stroke that changed a pixel the
// texture's `revision` is bumped so the drawing layer uploads it again.
class ScratchCover {
 public:
  ScratchCover();

  // A cover of `width` x `height` pixels of one colour (its alpha is the starting coverage).
  void Reset(int width, int height, Color color);
  // A cover with the given RGBA pixels (width * height * 4 bytes, rows from the top); false and
  // nothing changed when the sizes do not match.
  bool Reset(int width, int height, const std::uint8_t* rgba, std::size_t size);
  // Covers the card again with the picture of the last Reset.
  void Restore();

  // Erases a dot (a stroke of no length) or a stroke from `from` to `to`. Answers the erased
  // amount it added (alpha units summed over the pixels).
  std::uint64_t Erase(Vector2 at, const ScratchBrush& brush) { return Erase(at, at, brush); }
  std::uint64_t Erase(Vector2 from, Vector2 to, const ScratchBrush& brush);

  int width() const { return texture_->width; }
  int height() const { return texture_->height; }
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  // The alpha of a pixel (255 fully covered, 0 scratched away); 0 outside the cover.
  std::uint8_t AlphaAt(int x, int y) const;

  // The erased share of the starting coverage, 0 to 1: 1 - remaining alpha / starting alpha.
  // A cover that hid nothing to begin with reads 1 (there is nothing left to scratch); an empty
  // cover (no pixels) reads 0.
  double progress() const;
  // The same share counted again from the pixels; for checks.
  double RecountProgress() const;

 private:
  std::shared_ptr<Texture> texture_;
  std::vector<std::uint8_t> original_;
  std::uint64_t startAlpha_ = 0;  // the alpha of every pixel summed, as last reset
  std::uint64_t erased_ = 0;      // how much of it was erased since
};

}  // namespace engine
