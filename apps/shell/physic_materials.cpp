/*
 * Builds the table of named physic materials from the settings tree and wraps it in a lookup
 * function for the scene manager. ReadPhysicMaterials walks the names and their fields, passing
 * each value to a reader that checks it or throws with the full dotted key. Nothing is returned
 * from a tree with a bad entry. PhysicMaterialResolver then takes over the finished map.
 */
#include "apps/shell/physic_materials.h"

#include <fmt/format.h>

#include <cmath>
#include <string_view>
#include <utility>

namespace shell {
namespace {

constexpr std::string_view kKey = "physics.materials";

// Never returns, so callers can go on as if the value were good. The key is the full path, such as
// 'physics.materials.Coin.bounciness', with its source in front.
[[noreturn]] void Fail(const engine::Settings& settings, const std::string& key,
                       std::string_view expected) {
  throw engine::SettingsError(
      fmt::format("{}: key '{}' must be {}", settings.SourceOf(key), key, expected));
}

float ReadNumber(const engine::Settings& settings, const std::string& key,
                 const nlohmann::json& value, float max) {
  if (!value.is_number()) Fail(settings, key, "a number");
  const double v = value.get<double>();
  // Tested as a double, before narrowing: 1.00000001 is refused for a maximum of 1, although it
  // would round to 1 as a float.
  if (!std::isfinite(v) || v < 0.0 || v > max) {
    // The wording follows from max: infinity means no upper limit, and a finite max is described
    // as 1. Another finite limit would need its own text.
    Fail(settings, key, std::isinf(max) ? "a number of 0 or more" : "a number from 0 to 1");
  }
  return static_cast<float>(v);
}

engine::PhysicMaterialCombine ReadCombine(const engine::Settings& settings, const std::string& key,
                                          const nlohmann::json& value) {
  static constexpr std::pair<std::string_view, engine::PhysicMaterialCombine> kModes[] = {
      {"average", engine::PhysicMaterialCombine::Average},
      {"multiply", engine::PhysicMaterialCombine::Multiply},
      {"minimum", engine::PhysicMaterialCombine::Minimum},
      {"maximum", engine::PhysicMaterialCombine::Maximum}};
  if (value.is_string()) {
    for (const auto& [name, mode] : kModes) {
      // The match is exact, so "Average" is refused. A value that is not a string skips the loop
      // and ends in the same message.
      if (value.get<std::string>() == name) return mode;
    }
  }
  Fail(settings, key, "\"average\", \"multiply\", \"minimum\" or \"maximum\"");
}

}  // namespace

PhysicMaterials ReadPhysicMaterials(const engine::Settings& settings) {
  PhysicMaterials materials;
  const nlohmann::json* node = settings.Find(kKey);
  // An explicit null counts as a missing key and gives an empty map, not an error.
  if (node == nullptr || node->is_null()) return materials;
  if (!node->is_object()) Fail(settings, std::string(kKey), "an object of material names");
  constexpr float kUnbounded = INFINITY;
  for (const auto& [name, entry] : node->items()) {
    const std::string base = fmt::format("{}.{}", kKey, name);
    if (!entry.is_object()) Fail(settings, base, "an object");
    // Starts with the engine's defaults, so fields the entry leaves out keep them.
    auto material = std::make_shared<engine::PhysicMaterial>();
    material->SetName(name);
    for (const auto& [field, value] : entry.items()) {
      const std::string key = base + "." + field;
      if (field == "staticFriction") {
        material->staticFriction = ReadNumber(settings, key, value, kUnbounded);
      } else if (field == "dynamicFriction") {
        material->dynamicFriction = ReadNumber(settings, key, value, kUnbounded);
      } else if (field == "bounciness") {
        material->bounciness = ReadNumber(settings, key, value, 1.0f);
      } else if (field == "frictionCombine") {
        material->frictionCombine = ReadCombine(settings, key, value);
      } else if (field == "bounceCombine") {
        material->bounceCombine = ReadCombine(settings, key, value);
      } else {
        // An unknown field stops the load, so a misspelt one cannot quietly leave the default in
        // place.
        throw engine::SettingsError(
            fmt::format("{}: key '{}' is not a material setting (staticFriction, dynamicFriction, "
                        "bounciness, frictionCombine, bounceCombine)",
                        settings.SourceOf(key), key));
      }
    }
    materials.emplace(name, std::move(material));
  }
  return materials;
}

engine::SceneManager::AssetResolver PhysicMaterialResolver(PhysicMaterials materials) {
  return
      [materials = std::move(materials)](std::string_view name) -> std::shared_ptr<engine::Asset> {
        auto it = materials.find(name);
        if (it == materials.end()) return nullptr;
        return it->second;
      };
}

}  // namespace shell
