#pragma once

#include <memory>
#include <string_view>

#include "platform/core/asset.h"

namespace engine {

class SceneObject;

// A template object kept in a bundle: a detached object tree in the scene object format, never
// live itself. Scripts receive its root and make live copies of it with Instantiate.
class TemplateObject : public Asset {
 public:
  static constexpr std::string_view kKind = "TemplateObject";
  std::string_view kind() const override { return kKind; }

  explicit TemplateObject(std::unique_ptr<SceneObject> root);
  ~TemplateObject() override;

  // The tree's root; null once destroyed.
  SceneObject* root() const { return root_.get(); }
  // Destroys the tree (a bundle unloaded thoroughly destroys what was taken from it). Handles
  // to it held by scripts see a destroyed object from then on.
  void Destroy();

 private:
  std::unique_ptr<SceneObject> root_;
};

}  // namespace engine
