#pragma once

#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>
#include <LinearMath/btTransform.h>

namespace engine::physics_detail {

// A contact point's friction anchor: the two points, one fixed to each body, where the contact
// began (or last slipped). While the contact holds, friction pulls the two back together, so a
// resting contact does not drift by what the solver leaves unsolved each step; a contact that
// slips farther than kSlip starts again where it is.
//
// The contact tests mark the points they anchor with kFlag and keep the anchors in the point's
// friction directions, which Bullet's solver otherwise fills in itself for a step: the solver
// (contact_solver.h) reads them before Bullet does and writes them back after.
struct FrictionAnchor {
  static constexpr int kFlag = 1 << 8;               // beside Bullet's own point flags
  static constexpr btScalar kSlip = btScalar(0.01);  // metres

  static bool Has(const btManifoldPoint& p) { return (p.m_contactPointFlags & kFlag) != 0; }
  static const btVector3& OnA(const btManifoldPoint& p) { return p.m_lateralFrictionDir1; }
  static const btVector3& OnB(const btManifoldPoint& p) { return p.m_lateralFrictionDir2; }
  static void Set(btManifoldPoint& p, const btVector3& localA, const btVector3& localB) {
    p.m_contactPointFlags |= kFlag;
    p.m_lateralFrictionDir1 = localA;
    p.m_lateralFrictionDir2 = localB;
  }
  // How far body A's anchor has moved from body B's across the normal.
  static btVector3 Drift(const btManifoldPoint& p, const btTransform& a, const btTransform& b) {
    const btVector3 d = a(OnA(p)) - b(OnB(p));
    return d - p.m_normalWorldOnB * p.m_normalWorldOnB.dot(d);
  }
};

}  // namespace engine::physics_detail
