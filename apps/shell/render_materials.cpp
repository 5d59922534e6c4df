/*
 * Reads the named render materials from the settings and makes the asset lookup that serves them
 * to scenes. ReadRenderMaterials checks each field and throws with the full key on the first bad
 * one, so a map comes back only when all entries are good. RenderAssetResolver puts that map in
 * front of the built-in meshes and of another resolver, which makes lookups a chain.
 */
#include "apps/shell/render_materials.h"

#include <fmt/format.h>

#include <cmath>
#include <string_view>
#include <utility>

namespace shell {
namespace {

constexpr std::string_view kKey = "render.materials";
constexpr int kMaxQueue = 5000;

[[noreturn]] void Fail(const engine::Settings& settings, const std::string& key,
                       std::string_view expected) {
  throw engine::SettingsError(
      fmt::format("{}: key '{}' must be {}", settings.SourceOf(key), key, expected));
}

engine::Color ReadColor(const engine::Settings& settings, const std::string& key,
                        const nlohmann::json& value) {
  constexpr std::string_view kExpected = "[r, g, b] or [r, g, b, a] with numbers from 0 to 1";
  if (!value.is_array() || (value.size() != 3 && value.size() != 4)) {
    Fail(settings, key, kExpected);
  }
  // Alpha starts at 1, so three numbers give an opaque colour: [1, 0.5, 0] becomes (1, 0.5, 0, 1).
  float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!value[i].is_number()) Fail(settings, key, kExpected);
    const double v = value[i].get<double>();
    // A component outside the range is refused, not clamped, so colours written as 0 to 255 fail
    // the load.
    if (!std::isfinite(v) || v < 0.0 || v > 1.0) Fail(settings, key, kExpected);
    c[i] = static_cast<float>(v);
  }
  return {c[0], c[1], c[2], c[3]};
}

}  // namespace

RenderMaterials ReadRenderMaterials(const engine::Settings& settings) {
  RenderMaterials materials;
  const nlohmann::json* node = settings.Find(kKey);
  // A missing key and an explicit null both mean that no materials are defined.
  if (node == nullptr || node->is_null()) return materials;
  if (!node->is_object()) Fail(settings, std::string(kKey), "an object of material names");
  for (const auto& [name, entry] : node->items()) {
    const std::string base = fmt::format("{}.{}", kKey, name);
    if (!entry.is_object()) Fail(settings, base, "an object");
    auto material = std::make_shared<engine::Material>();
    material->SetName(name);
    for (const auto& [field, value] : entry.items()) {
      const std::string key = fmt::format("{}.{}", base, field);
      if (field == "color") {
        material->SetColor(ReadColor(settings, key, value));
      } else if (field == "renderQueue") {
        // The type test must come first, as it guards the conversions after it. Comparing in 64
        // bits keeps 4294967296 from being cut to 0 and passing; 2.5 is refused as not an integer.
        if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
            value.get<std::int64_t>() > kMaxQueue) {
          Fail(settings, key, "an integer from 0 to 5000");
        }
        material->renderQueue = value.get<int>();
      } else if (field == "shader") {
        if (!value.is_string() || value.get<std::string>().empty()) {
          Fail(settings, key, "a shader name");
        }
        material->shaderName = value.get<std::string>();
      } else {
        throw engine::SettingsError(
            fmt::format("{}: key '{}' is not a material setting (color, renderQueue, shader)",
                        settings.SourceOf(key), key));
      }
    }
    materials.emplace(name, std::move(material));
  }
  return materials;
}

engine::SceneManager::AssetResolver RenderAssetResolver(RenderMaterials materials,
                                                        const engine::BuiltInMeshes& meshes,
                                                        engine::SceneManager::AssetResolver next) {
  // The materials and the next resolver are moved in and owned, but the meshes are held by
  // reference, so they must outlive the returned function.
  return [materials = std::move(materials), &meshes,
          next = std::move(next)](std::string_view name) -> std::shared_ptr<engine::Asset> {
    // The order sets who wins: a material hides a built-in mesh of the same name, and both hide
    // whatever the next resolver knows.
    if (auto it = materials.find(name); it != materials.end()) return it->second;
    if (std::shared_ptr<engine::Mesh> mesh = meshes.Find(name)) return mesh;
    // An empty next resolver ends the chain, and an unknown name then gives null.
    return next ? next(name) : nullptr;
  };
}

}  // namespace shell
