#pragma once

#include <string_view>

#include "platform/core/asset.h"

namespace engine {

// How the values of the two materials that touch are combined into the value of the contact.
// When the two materials ask for different modes, the one with the higher priority wins:
// Average < Minimum < Multiply < Maximum.
enum class PhysicMaterialCombine { Average = 0, Multiply = 1, Minimum = 2, Maximum = 3 };

// The surface of a collider: how it rubs and how it bounces. Colliders share material assets;
// a change of the values takes effect for contact points made after it.
//
// Friction: a contact point made while the two surfaces slide against each other (tangential
// speed at the point above kStaticSpeed) uses the combined dynamicFriction, otherwise the
// combined staticFriction. The solver keeps one coefficient per contact point for its lifetime.
// Bounciness is 0 (no bounce) to 1 (keeps the speed); impacts slower than the solver's
// restitution threshold (0.2 m/s) do not bounce.
class PhysicMaterial : public Asset {
 public:
  static constexpr float kStaticSpeed = 0.05f;

  float staticFriction = 0.6f;
  float dynamicFriction = 0.6f;
  float bounciness = 0.0f;
  PhysicMaterialCombine frictionCombine = PhysicMaterialCombine::Average;
  PhysicMaterialCombine bounceCombine = PhysicMaterialCombine::Average;

  std::string_view kind() const override { return "PhysicMaterial"; }

  // The material colliders without a material use.
  static const PhysicMaterial& Default();
  // Combines a and b under the winning mode of modeA and modeB.
  static float Combine(float a, PhysicMaterialCombine modeA, float b, PhysicMaterialCombine modeB);
};

}  // namespace engine
