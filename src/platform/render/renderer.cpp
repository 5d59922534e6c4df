/*
 * Gives a renderer a private material on demand, tracking it by a weak reference compared with
 * sharedMaterial.
 */
#include "platform/render/renderer.h"

namespace engine {

std::shared_ptr<Material> Renderer::material() {
  if (hasOwnMaterial()) return sharedMaterial;
  auto own =
      sharedMaterial ? std::make_shared<Material>(*sharedMaterial) : std::make_shared<Material>();
  sharedMaterial = own;
  own_ = own;
  return own;
}

bool Renderer::hasOwnMaterial() const {
  const std::shared_ptr<Material> own = own_.lock();
  // The null check matters: an expired copy would otherwise equal an empty sharedMaterial.
  return own != nullptr && own == sharedMaterial;
}

}  // namespace engine
