#pragma once

// The render materials of the content and the built-in meshes, as scene files name them in
// {"asset": "name"} (a mesh renderer's `mesh` and `sharedMaterial`):
//
//   "render": { "materials": {
//       "CoinGold": { "color": [1.0, 0.78, 0.25], "renderQueue": 2000, "shader": "Default" },
//       "Glass":    { "color": [0.8, 0.9, 1.0, 0.3], "renderQueue": 3000 } } }
//
// "color" is [r, g, b] or [r, g, b, a], each 0 to 1 (default white); "renderQueue" an integer
// from 0 to 5000 (default 2000); "shader" a name ("Default"; names with "Unlit" are not lit).
// Each name is one shared material, as with the physic materials. The built-in meshes are
// "Box", "Cylinder", "Sphere", "Quad" and "Plane" (engine::BuiltInMeshes).

#include <map>
#include <memory>
#include <string>

#include "platform/core/scene_manager.h"
#include "platform/core/settings.h"
#include "platform/render/built_in_meshes.h"
#include "platform/render/material.h"

namespace shell {

using RenderMaterials = std::map<std::string, std::shared_ptr<engine::Material>, std::less<>>;

// Reads "render.materials"; an empty map when the key is missing. Throws engine::SettingsError
// naming the key for a value that is not an object, an unknown key inside a material, or a
// value of the wrong type or out of range.
RenderMaterials ReadRenderMaterials(const engine::Settings& settings);

// A resolver that answers the render materials and built-in meshes by name and hands every
// other name to `next` (which may be empty).
engine::SceneManager::AssetResolver RenderAssetResolver(RenderMaterials materials,
                                                        const engine::BuiltInMeshes& meshes,
                                                        engine::SceneManager::AssetResolver next);

}  // namespace shell
