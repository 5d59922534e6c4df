/*
 * Puts its own near callback in front of Bullet's, so that established pairs whose current boxes
 * are apart bypass the narrow phase. Each dispatch resets the counters and lets Bullet walk the
 * pairs; NearCallback then either refreshes a pair's old contact points or hands the pair to the
 * default callback.
 */
#include "platform/physics/pair_bounds_dispatcher.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <LinearMath/btAabbUtil2.h>

namespace engine::physics_detail {

PairBoundsDispatcher::PairBoundsDispatcher(btCollisionConfiguration* configuration)
    : btCollisionDispatcher(configuration) {
  setNearCallback(&PairBoundsDispatcher::NearCallback);
}

void PairBoundsDispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* pairs,
                                                     const btDispatcherInfo& info,
                                                     btDispatcher* dispatcher) {
  skipped_ = tested_ = 0;
  btCollisionDispatcher::dispatchAllCollisionPairs(pairs, info, dispatcher);
}

void PairBoundsDispatcher::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                        const btDispatcherInfo& info) {
  auto& self = static_cast<PairBoundsDispatcher&>(dispatcher);
  const btBroadphaseProxy& p0 = *pair.m_pProxy0;
  const btBroadphaseProxy& p1 = *pair.m_pProxy1;
  // A pair without an algorithm goes to the default callback, which creates one; before that there
  // are no manifolds to refresh.
  if (self.tightBounds && pair.m_algorithm != nullptr &&
      !TestAabbAgainstAabb2(p0.m_aabbMin, p0.m_aabbMax, p1.m_aabbMin, p1.m_aabbMax)) {
    const auto* o0 = static_cast<const btCollisionObject*>(p0.m_clientObject);
    const auto* o1 = static_cast<const btCollisionObject*>(p1.m_clientObject);
    // A pair refused by the collision filter is left as it is and counts as neither skipped nor
    // tested.
    if (!dispatcher.needsCollision(o0, o1)) return;
    // getAllContactManifolds appends, so the previous pair's entries must go first; the array is a
    // member to reuse its storage.
    self.manifolds_.resize(0);
    pair.m_algorithm->getAllContactManifolds(self.manifolds_);
    for (int i = 0; i < self.manifolds_.size(); ++i) {
      btPersistentManifold* m = self.manifolds_[i];
      if (m->getNumContacts() > 0) {
        // Recomputes each point's distance from the current poses and removes the points beyond
        // the breaking threshold. Without it, old points would still reach the solver.
        m->refreshContactPoints(m->getBody0()->getWorldTransform(),
                                m->getBody1()->getWorldTransform());
      }
    }
    ++self.skipped_;
    return;
  }
  ++self.tested_;
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

}  // namespace engine::physics_detail
