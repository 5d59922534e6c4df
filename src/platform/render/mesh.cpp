/*
 * Finds a mesh's bounding box in one pass over its vertices.
 */
#include "platform/render/mesh.h"

#include <algorithm>

namespace engine {

void Mesh::RecalculateBounds() {
  if (vertices.empty()) {
    boundsCenter_ = boundsExtents_ = Vector3::zero();
    return;
  }
  // Starting at a vertex keeps the origin out of the box: x from 2 to 6 gives centre 4 and half
  // size 2.
  Vector3 lo = vertices.front().position;
  Vector3 hi = lo;
  for (const MeshVertex& v : vertices) {
    lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
    hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
  }
  boundsCenter_ = (lo + hi) * 0.5f;
  boundsExtents_ = (hi - lo) * 0.5f;
}

}  // namespace engine
