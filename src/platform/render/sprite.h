#pragma once

#include <memory>
#include <string_view>

#include "platform/core/asset.h"
#include "platform/math/rect.h"
#include "platform/math/vector2.h"
#include "platform/render/texture.h"

namespace engine {

// A picture cut out of a texture: the part of the texture it uses and how it maps to world
// units. Image widgets and sprite renderers share sprites; copies of an object share them too.
class Sprite : public Asset {
 public:
  std::string_view kind() const override { return "Sprite"; }

  // The whole texture in pixels (width, height).
  Vector2 textureSize;
  // The part of the texture this sprite shows, in pixels from the texture's bottom-left corner.
  Rect rect;
  // The sprite's origin as a fraction of `rect` (0,0 bottom-left, 1,1 top-right).
  Vector2 pivot{0.5f, 0.5f};
  // How many texture pixels make one world unit.
  float pixelsPerUnit = 100.0f;
  // The texture this sprite is cut from; may be null when only the sizes are known.
  std::shared_ptr<Texture> texture;

  // The sprite's size in world units; zero when pixelsPerUnit is not positive.
  Vector2 worldSize() const {
    return pixelsPerUnit > 0.0f ? rect.size() / pixelsPerUnit : Vector2::zero();
  }
};

}  // namespace engine
