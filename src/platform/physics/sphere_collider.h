#pragma once

#include "platform/physics/collider.h"

namespace engine {

// A ball of `radius` around `center`; the largest axis of the world scale scales the radius.
class SphereCollider : public Collider {
 public:
  float radius() const { return radius_; }
  void SetRadius(float radius);

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(Vector3 scale) const override;

 private:
  float radius_ = 0.5f;
};

}  // namespace engine
