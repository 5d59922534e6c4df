#pragma once

// The physic materials of the content: the settings key "physics.materials" names them, and
// scene files refer to them as {"asset": "name"} (a collider's sharedMaterial, the table's
// configuration record).
//
//   "physics": { "materials": {
//       "Coin": { "staticFriction": 0.3, "dynamicFriction": 0.25, "bounciness": 0.05,
//                 "frictionCombine": "average", "bounceCombine": "average" } } }
//
// Every key of a material is optional (the engine's defaults: 0.6, 0.6, 0, average, average);
// the combine modes are "average", "multiply", "minimum" or "maximum". Each name is one shared
// material: every reference to it gets the same instance, so changing it at run time changes
// every collider that names it (the table gives each platform a name of its own).

#include <map>
#include <memory>
#include <string>

#include "platform/core/scene_manager.h"
#include "platform/core/settings.h"
#include "platform/physics/physic_material.h"

namespace shell {

using PhysicMaterials = std::map<std::string, std::shared_ptr<engine::PhysicMaterial>, std::less<>>;

// Reads "physics.materials"; an empty map when the key is missing. Throws engine::SettingsError
// naming the key for a value that is not an object, an unknown key inside a material, a number
// out of range (frictions 0 and above, bounciness 0 to 1) or an unknown combine mode.
PhysicMaterials ReadPhysicMaterials(const engine::Settings& settings);

// The scene manager's asset resolver over `materials`: a known name gives its material, anything
// else nothing (the scene load then fails naming the asset).
engine::SceneManager::AssetResolver PhysicMaterialResolver(PhysicMaterials materials);

}  // namespace shell
