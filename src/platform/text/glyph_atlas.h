#pragma once

#include <cstdint>
#include <memory>

#include "platform/math/rect.h"
#include "platform/render/texture.h"

namespace engine {

// The picture that holds every rasterised glyph (and one small solid block, see SolidUv): an RGBA
// texture whose colour is white and whose alpha is the glyph's coverage, so that drawing it with a
// tint gives coloured text (the draw list marks such commands alphaOnly).
//
// Glyphs are packed on shelves, left to right, top to bottom, with one pixel of empty space
// around each. When a glyph does not fit, the atlas grows downwards (its height doubles, up to
// maxHeight): the pixels already there keep their place, but every normalised texture
// coordinate changes with the height, so `generation()` changes and whoever kept coordinates
// must compute them again. Every edit of the pixels bumps the texture's `revision`.
class GlyphAtlas {
 public:
  explicit GlyphAtlas(int width = 1024, int initialHeight = 256, int maxHeight = 4096);

  const std::shared_ptr<Texture>& texture() const { return texture_; }
  // Changes whenever coordinates handed out before are no longer valid (growth or Reset).
  std::uint64_t generation() const { return generation_; }

  // Copies a w x h coverage bitmap (rows from the top, `pitch` bytes apart) into a free place and
  // returns its top-left pixel in x and yTop (rows counted from the texture's top). An empty
  // bitmap (w or h 0) takes no room and succeeds. False when the atlas is full at its largest.
  bool Add(int w, int h, const std::uint8_t* coverage, int pitch, int& x, int& yTop);
  // Forgets every glyph (when the atlas is full and must start again).
  void Reset();

  // Texture coordinates of a pixel area given as in Add: (0, 0) at the bottom-left.
  Rect UvOf(int x, int yTop, int w, int h) const;
  // A point of the atlas that is fully covered (a small solid block kept at the top-left), so
  // that plain rectangles drawn with the atlas show their tint alone and batch with text.
  Vector2 SolidUv() const;

 private:
  bool Grow();
  void AddSolidBlock();

  std::shared_ptr<Texture> texture_;
  int maxHeight_;
  int shelfX_ = 0;
  int shelfY_ = 0;
  int shelfHeight_ = 0;
  int solidX_ = 0;
  int solidY_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace engine
