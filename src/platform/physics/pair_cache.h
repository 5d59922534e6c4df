#pragma once

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

namespace engine::physics_detail {

// Bullet's hashed pair cache, which asks the overlap filter only about pairs it does not hold
// yet. The broadphase's tree reports every pair of a body whose bounds it moved, mostly pairs
// the cache already holds, and Bullet asks the filter about each before looking it up (a look
// at both objects and both tags, far apart in memory). A pair that is held stays held whatever
// the filter says of it then (Bullet's cache does not remove it either), so the pairs, and
// their order, are the same.
class PairCache : public btHashedOverlappingPairCache {
 public:
  btBroadphasePair* addOverlappingPair(btBroadphaseProxy* proxy0,
                                       btBroadphaseProxy* proxy1) override {
    if (btBroadphasePair* held = findPair(proxy0, proxy1)) return held;
    return btHashedOverlappingPairCache::addOverlappingPair(proxy0, proxy1);
  }
};

}  // namespace engine::physics_detail
