#pragma once

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>

namespace engine::physics_detail {

// Bullet's collision dispatcher with one saving for big heaps. Bullet's broadphase keeps a pair
// while the two bounding boxes, each grown by a fixed 0.05, overlap, and runs the narrow phase
// of every such pair every step; for thin coins that fat box reaches two layers up and down a
// heap. With `tightBounds` a pair whose exact bounds (a moving body's grown by the contact
// breaking distance) are apart skips the narrow phase: the shapes are more than that distance
// apart, too far for a contact point, and the points the pair had are dropped just as the
// narrow phase would drop them.
class PairBoundsDispatcher : public btCollisionDispatcher {
 public:
  explicit PairBoundsDispatcher(btCollisionConfiguration* configuration);

  bool tightBounds = true;

  // Pairs skipped for their bounds in the last step, and pairs tested (diagnostics).
  int skippedPairs() const { return skipped_; }
  int testedPairs() const { return tested_; }

  void dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                 btDispatcher* dispatcher) override;

 private:
  static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                           const btDispatcherInfo& info);

  int skipped_ = 0, tested_ = 0;
  btManifoldArray manifolds_;
};

}  // namespace engine::physics_detail
