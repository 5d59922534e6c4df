#include "platform/physics/pair_bounds_dispatcher.h"

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <LinearMath/btAabbUtil2.h>

namespace engine::physics_detail {

PairBoundsDispatcher::PairBoundsDispatcher(btCollisionConfiguration* configuration)
    : btCollisionDispatcher(configuration) {
  setNearCallback(&PairBoundsDispatcher::NearCallback);
}

namespace {

// How many pairs ahead the pass fetches a pair's proxies and algorithm; the objects are fetched
// half as far ahead, once their proxies have come.
constexpr int kAhead = 8;

void Prefetch(const void* p) {
  __builtin_prefetch(p);
}

// The parts of a collision object the narrow phase reads first: its pose, shape and flags.
void PrefetchObject(const btBroadphaseProxy* proxy) {
  const auto* bytes = static_cast<const char*>(proxy->m_clientObject);
  Prefetch(bytes);
  Prefetch(bytes + 64);
  Prefetch(bytes + 192);
  Prefetch(bytes + 256);
}

}  // namespace

void PairBoundsDispatcher::dispatchAllCollisionPairs(btOverlappingPairCache* pairs,
                                                     const btDispatcherInfo& info,
                                                     btDispatcher* dispatcher) {
  skipped_ = tested_ = 0;
  // Bullet's pass over a hashed pair cache, pair by pair in the array's order, with the memory
  // of the pairs a few places ahead fetched while this one is tested: the pairs' objects lie
  // all over the heap, and the pass otherwise waits on each of them in turn.
  if (info.m_deterministicOverlappingPairs || getNearCallback() != &NearCallback ||
      dynamic_cast<btHashedOverlappingPairCache*>(pairs) == nullptr) {
    btCollisionDispatcher::dispatchAllCollisionPairs(pairs, info, dispatcher);
    return;
  }
  btBroadphasePairArray& array = pairs->getOverlappingPairArray();
  for (int i = 0; i < array.size(); ++i) {
    if (i + kAhead < array.size()) {
      const btBroadphasePair& ahead = array[i + kAhead];
      Prefetch(ahead.m_pProxy0);
      Prefetch(ahead.m_pProxy1);
      Prefetch(ahead.m_algorithm);
    }
    if (i + kAhead / 2 < array.size()) {
      const btBroadphasePair& near = array[i + kAhead / 2];
      PrefetchObject(near.m_pProxy0);
      PrefetchObject(near.m_pProxy1);
    }
    NearCallback(array[i], *this, info);
  }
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
