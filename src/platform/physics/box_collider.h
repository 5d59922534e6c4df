#pragma once

#include "platform/physics/collider.h"

namespace engine {

// A box of `size` (full edge lengths in the object's local axes) around `center`.
class BoxCollider : public Collider {
 public:
  Vector3 size() const { return size_; }
  // Negative components are taken as their absolute value.
  void SetSize(Vector3 size);

 protected:
  std::unique_ptr<btCollisionShape> MakeShape(Vector3 scale) const override;

 private:
  Vector3 size_ = Vector3::one();
};

}  // namespace engine
