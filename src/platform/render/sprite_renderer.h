#pragma once

#include <memory>

#include "platform/math/color.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite.h"

namespace engine {

// Draws a sprite in the world at the object's transform, tinted by `color`, optionally mirrored.
class SpriteRenderer : public Renderer {
 public:
  std::shared_ptr<Sprite> sprite;
  Color color = Color::white();
  bool flipX = false;
  bool flipY = false;
};

}  // namespace engine
