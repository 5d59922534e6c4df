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
//
// With settled sleep ("physics.sleepSettledBodies") only a live body (one that was over its own
// sleep thresholds in the last 2 s, or that a kinematic body or a script woke) moves others
// into its island at those speeds; a settled one (its own speed has stayed under its sleep
// thresholds for 2 s: Bullet's "wants deactivation") does so only while it moves faster than
// kWakeSpeed or kWakeSpin. A settled coin then falls asleep on its own time even while the
// settled coins around it still creep, and is a fixed one to its awake neighbours
// (contact_solver.h) until one runs into it fast, a live one moves against it, a push wakes
// it in the solver or a kinematic body reaches it. Islands are then not split for the solver:
// every manifold goes to one group, so that the contacts of an awake body with a sleeping one
// in another island are solved too (Bullet hands a manifold to the island of its first body,
// and skips it when that island sleeps).
class IslandManager : public btSimulationIslandManager {
 public:
  static constexpr btScalar kRestSpeed = btScalar(0.05);  // metres per second
  static constexpr btScalar kRestSpin = btScalar(0.25);   // radians per second
  static constexpr btScalar kWakeSpeed = btScalar(0.25);  // metres per second
  static constexpr btScalar kWakeSpin = btScalar(1.5);    // radians per second

  void SetSettledSleep(bool on) {
    settledSleep_ = on;
    setSplitIslands(!on);
  }
  bool settledSleep() const { return settledSleep_; }

  void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override;

 private:
  bool settledSleep_ = false;
};

}  // namespace engine::physics_detail
