#pragma once

#include <memory>
#include <string_view>

#include "platform/render/mesh.h"

namespace engine {

// The primitive meshes every game can name without a bundle, one shared instance of each per
// engine (an engine service):
//   "Box"       1 x 1 x 1, centred on the origin
//   "Cylinder"  diameter 1, height 1 along y, centred (a coin is a flat one)
//   "Sphere"    diameter 1
//   "Quad"      1 x 1 in the x-y plane, facing -z (towards a camera looking along +z)
//   "Plane"     10 x 10 in the x-z plane, facing +y
class BuiltInMeshes {
 public:
  BuiltInMeshes();

  // Null for any other name; names are matched exactly.
  std::shared_ptr<Mesh> Find(std::string_view name) const;

  const std::shared_ptr<Mesh>& box() const { return box_; }
  const std::shared_ptr<Mesh>& cylinder() const { return cylinder_; }
  const std::shared_ptr<Mesh>& sphere() const { return sphere_; }
  const std::shared_ptr<Mesh>& quad() const { return quad_; }
  const std::shared_ptr<Mesh>& plane() const { return plane_; }

 private:
  std::shared_ptr<Mesh> box_, cylinder_, sphere_, quad_, plane_;
};

}  // namespace engine
