#pragma once

#include <memory>

#include "platform/render/sprite.h"
#include "platform/ui/graphic.h"

namespace engine {

// Shows a sprite in its RectTransform, tinted by `color`; without a sprite it is a plain
// rectangle of that colour.
class Image : public Graphic {
 public:
  // How the sprite fills the rect: stretched whole, stretched keeping its borders, repeated, or
  // only the `fillAmount` part of it shown (progress bars).
  enum class Type { Simple, Sliced, Tiled, Filled };

  // Which part a Filled image shows: a horizontal or vertical part from `fillOrigin` (0: the
  // left or bottom edge, 1: the right or top edge), or a circular sector from the top centre,
  // clockwise when `fillClockwise`.
  enum class FillMethod { Horizontal, Vertical, Radial360 };

  std::shared_ptr<Sprite> sprite;
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  int fillOrigin = 0;
  bool fillClockwise = true;
  // The borders a Sliced image keeps at their size while its middle stretches, in canvas units:
  // (left, bottom) and (right, top). With a sprite they are cut from the sprite at one sprite
  // pixel per unit. A Tiled image repeats its sprite at that size too.
  Vector2 borderMin;
  Vector2 borderMax;

  float fillAmount() const { return fillAmount_; }
  // Clamped into 0..1; NaN counts as 0.
  void SetFillAmount(float amount);

 private:
  float fillAmount_ = 1.0f;
};

}  // namespace engine
