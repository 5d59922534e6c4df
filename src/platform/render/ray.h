#pragma once

#include "platform/math/vector3.h"

namespace engine {

// A half-line in world space: where it starts and the unit direction it runs in.
struct Ray {
  Vector3 origin;
  Vector3 direction = Vector3::forward();

  // The point `distance` world units along the ray.
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace engine
