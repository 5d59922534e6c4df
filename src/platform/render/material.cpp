/*
 * Stores a material's colours by property name; the constructor seeds the main colour, so it reads
 * as white before anyone sets it.
 */
#include "platform/render/material.h"

namespace engine {

Material::Material() {
  colors_.emplace(std::string(kMainColor), Color::white());
}

Color Material::GetColor(std::string_view name) const {
  auto it = colors_.find(name);
  return it != colors_.end() ? it->second : Color::clear();
}

void Material::SetColor(std::string_view name, Color color) {
  auto it = colors_.find(name);
  if (it != colors_.end()) {
    it->second = color;
  } else {
    // A std::string key is built only for a new name; lookups compare the view directly.
    colors_.emplace(std::string(name), color);
  }
}

bool Material::HasColor(std::string_view name) const {
  return colors_.find(name) != colors_.end();
}

}  // namespace engine
