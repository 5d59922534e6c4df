#pragma once

#include <memory>
#include <string>

#include "platform/core/component.h"
#include "platform/render/material.h"

namespace engine {

// The base of components that put something on screen: draw order and material. Drawing itself
// comes with the window layer; this is the data it will read.
//
// Materials are shared: `sharedMaterial` may be used by many renderers, and editing it changes
// them all. `material()` gives this renderer a material of its own instead: on the first call it
// copies the shared material (or makes a default one when there is none) and points
// `sharedMaterial` at the copy, which is what drawing uses from then on; later calls return the
// same copy. The original asset is never touched. Assigning another `sharedMaterial` drops the
// renderer's own copy, and the next `material()` call copies the new one.
class Renderer : public Component {
 public:
  // Order within the sorting layer: higher draws on top.
  int sortingOrder = 0;
  std::string sortingLayerName = "Default";
  std::shared_ptr<Material> sharedMaterial;

  std::shared_ptr<Material> material();
  // True when `sharedMaterial` is the renderer's own copy made by material().
  bool hasOwnMaterial() const;

 protected:
  Renderer() = default;

 private:
  std::weak_ptr<Material> own_;
};

}  // namespace engine
