/*
 * Builds cameras, materials and meshes straight into an Engine, so a drawing test can set up its
 * scene in a few calls. AddCamera and AddMesh each create a scene object, place it and attach one
 * component, then return that component by reference for further settings. BuildCoinTable combines
 * them into a complete scene and takes its meshes from the engine's BuiltInMeshes service.
 */
#pragma once

// Small scenes for the drawing tests, built in code.

#include <memory>

#include "platform/core/engine.h"
#include "platform/render/built_in_meshes.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"

namespace engine::testing {

inline std::shared_ptr<Material> MakeMaterial(Color color, int queue = 2000) {
  auto material = std::make_shared<Material>();
  material->SetColor(color);
  material->renderQueue = queue;
  return material;
}

inline Camera& AddCamera(Engine& engine, Vector3 position, Vector3 euler, float depth = 0.0f) {
  SceneObject& object = engine.CreateObject("Camera");
  object.transform().SetPosition(position);
  object.transform().SetEulerAngles(euler);
  Camera& camera = object.AddComponent<Camera>();
  camera.depth = depth;
  return camera;
}

inline MeshRenderer& AddMesh(Engine& engine, std::shared_ptr<Mesh> mesh,
                             std::shared_ptr<Material> material, Vector3 position,
                             Vector3 scale = Vector3::one(), Vector3 euler = Vector3::zero()) {
  // The mesh must not be null, and its name is read here before the pointer is moved into the
  // renderer below.
  SceneObject& object = engine.CreateObject(mesh->name());
  object.transform().SetPosition(position);
  object.transform().SetEulerAngles(euler);
  object.transform().SetLocalScale(scale);
  MeshRenderer& renderer = object.AddComponent<MeshRenderer>();
  renderer.mesh = std::move(mesh);
  renderer.sharedMaterial = std::move(material);
  return renderer;
}

// A table with two walls, a pusher bar and a 6 x 5 grid of coins, seen from above and in front
// by a perspective camera, lit by a light from above.
inline void BuildCoinTable(Engine& engine) {
  BuiltInMeshes& meshes = engine.Service<BuiltInMeshes>();
  Camera& camera = AddCamera(engine, {0, 6, -7}, {40, 0, 0});
  camera.backgroundColor = {0.1f, 0.1f, 0.15f, 1.0f};
  SceneObject& sun = engine.CreateObject("Sun");
  sun.transform().SetEulerAngles({60, 30, 0});
  sun.AddComponent<Light>();
  // Half a unit thick and centred at -0.25, the table has its top at y = 0, where everything else
  // stands.
  AddMesh(engine, meshes.box(), MakeMaterial({0.2f, 0.5f, 0.3f}), {0, -0.25f, 0}, {6, 0.5f, 8});
  auto wall = MakeMaterial({0.6f, 0.6f, 0.65f});
  // A wall 0.2 wide centred at 3.1 has its inner face at 3, flush with the table's edge.
  AddMesh(engine, meshes.box(), wall, {-3.1f, 0.5f, 0}, {0.2f, 1.0f, 8});
  AddMesh(engine, meshes.box(), wall, {3.1f, 0.5f, 0}, {0.2f, 1.0f, 8});
  AddMesh(engine, meshes.box(), MakeMaterial({0.7f, 0.2f, 0.2f}), {0, 0.4f, 3}, {5.8f, 0.8f, 1.5f});
  // One material is shared by all 30 coins.
  auto gold = MakeMaterial({1.0f, 0.8f, 0.2f});
  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 6; ++col) {
      // Coins are 0.1 high and centred at 0.05, so they rest on the table. Columns run from x =
      // -2.5 to 2.5 one unit apart, which leaves 0.2 between coins 0.8 wide.
      AddMesh(engine, meshes.cylinder(), gold,
              {-2.5f + static_cast<float>(col), 0.05f, -2.5f + static_cast<float>(row)},
              {0.8f, 0.1f, 0.8f});
    }
  }
}

}  // namespace engine::testing
