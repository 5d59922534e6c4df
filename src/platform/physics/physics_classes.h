#pragma once

namespace engine {

class ClassRegistry;

// Describes the physics components (PhysicsBody and the colliders) for scene files and
// scripts. Safe to call twice.
void RegisterPhysicsClasses(ClassRegistry& registry);

}  // namespace engine
