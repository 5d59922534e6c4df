#pragma once

#include "platform/physics/mesh_collider.h"

namespace engine {

// A coin: a flat cylinder of `radius` and `height` (full thickness) standing on the local y axis.
//
// A coin is the mesh collider of a coin body: its mesh is the cylinder these fields describe
// (the `points` of a plain MeshCollider are not used), so whatever reaches a body's mesh
// collider (the table record's GetMaterial, the coin tower) reaches its coin.
//
// `sides` 0 is the exact cylinder, which collides through the coin tests of the physics layer
// (coin_contact.h: whole contacts in one pass, cheaper than Bullet's general convex test). 3 or
// more builds a prism with that many sides instead (a convex hull, the rim's corners on the
// circle), which Bullet tests with its general convex algorithm.
class CoinCollider : public MeshCollider {
 public:
  float radius() const { return radius_; }
  void SetRadius(float radius);
  float height() const { return height_; }
  void SetHeight(float height);
  int sides() const { return sides_; }
  // 1 and 2 count as 0; more than 64 is taken as 64.
  void SetSides(int sides);

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(Vector3 scale) const override;

 private:
  float radius_ = 0.5f;
  float height_ = 0.1f;
  int sides_ = 0;
};

}  // namespace engine
