#pragma once

#include <vector>

#include "platform/physics/collider.h"

namespace engine {

// The convex hull of `points` (in the object's local space, scaled by the world scale). With
// fewer than 4 points the collider stays out of the world (a warning is logged). Bullet grows a
// hull by its margin (0.04 unless set), so the surface lies that much outside the points.
class MeshCollider : public Collider {
 public:
  const std::vector<Vector3>& points() const { return points_; }
  void SetPoints(std::vector<Vector3> points);

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(Vector3 scale) const override;

 private:
  std::vector<Vector3> points_;
};

}  // namespace engine
