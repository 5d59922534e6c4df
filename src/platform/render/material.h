#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/asset.h"
#include "platform/math/color.h"
#include "platform/math/vector2.h"
#include "platform/render/texture.h"

namespace engine {

// How a surface is drawn: a shader by name and the values handed to it. Materials are shared
// between renderers; a renderer that needs its own values asks for its own copy (see
// Renderer::material()).
//
// Colours are kept by property name. "_Color" is the main colour, white by default; other names
// exist once they are set.
class Material : public Asset {
 public:
  static constexpr std::string_view kMainColor = "_Color";

  Material();

  std::string_view kind() const override { return "Material"; }

  Color color() const { return GetColor(kMainColor); }
  void SetColor(Color color) { SetColor(kMainColor, color); }
  // Transparent black (0,0,0,0) for a name that was never set.
  Color GetColor(std::string_view name) const;
  void SetColor(std::string_view name, Color color);
  bool HasColor(std::string_view name) const;

  // The picture multiplied by the main colour; null draws the colour alone.
  std::shared_ptr<Texture> mainTexture;
  // Offset of the main texture in texture space.
  Vector2 mainTextureOffset;
  // Draw order bucket: lower queues draw first. 2000 is the opaque geometry queue; queues above
  // kTransparentQueue are blended over what is drawn, farthest first, as is a material whose
  // main colour is not fully opaque (so that fading a material out shows).
  static constexpr int kTransparentQueue = 2500;
  int renderQueue = 2000;
  std::string shaderName = "Default";

  // Drawn blended: a queue above kTransparentQueue or a main colour alpha below 1.
  bool transparent() const { return renderQueue > kTransparentQueue || color().a < 1.0f; }

 private:
  std::map<std::string, Color, std::less<>> colors_;
};

}  // namespace engine
