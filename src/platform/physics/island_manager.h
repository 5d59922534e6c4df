#pragma once

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

namespace engine::physics_detail {

// Bullet's islands, joined by touch and motion rather than by overlapping bounds. Bullet puts
// two bodies in one island whenever their bounding boxes (grown by 0.05) overlap, and an island
// sleeps only when all of it is still, so one coin shoved by the pusher keeps a whole heap
// awake, and coins merely near it too. Here two dynamic bodies share an island only while they
// have contact points and at least one of them moves (faster than kRestSpeed or kRestSpin):
// coins at rest beside one another each sleep on their own time, the coins a moving body
// touches stay awake with it (and a sleeping one it runs into wakes up), and the still part of
// a heap sleeps while the pusher works at its front.
class IslandManager : public btSimulationIslandManager {
 public:
  static constexpr btScalar kRestSpeed = btScalar(0.05);  // metres per second
  static constexpr btScalar kRestSpin = btScalar(0.25);   // radians per second

  void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override;
};

}  // namespace engine::physics_detail
