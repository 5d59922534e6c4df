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

  std::shared_ptr<Sprite> sprite;
  Type type = Type::Simple;

  float fillAmount() const { return fillAmount_; }
  // Clamped into 0..1; NaN counts as 0.
  void SetFillAmount(float amount);

 private:
  float fillAmount_ = 1.0f;
};

}  // namespace engine
