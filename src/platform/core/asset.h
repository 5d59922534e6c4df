#pragma once

#include <string>
#include <string_view>

namespace engine {

// A shared resource that components refer to: a sprite, a material, an audio clip and the like.
// Assets are held by std::shared_ptr; a component field of type std::shared_ptr<T> (T an Asset)
// is a described field like any other, and template copies share the asset, not copy it.
class Asset {
 public:
  virtual ~Asset() = default;
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // The kind of asset, such as "Sprite" or "Material", for messages and lookups.
  virtual std::string_view kind() const = 0;

 private:
  std::string name_;
};

}  // namespace engine
