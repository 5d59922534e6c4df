#pragma once

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <LinearMath/btTransform.h>

#include <memory>

class btCollisionDispatcher;
class btConvexPenetrationDepthSolver;
class btConvexConvexAlgorithm;
class btPersistentManifold;

namespace engine::physics_detail {

// The narrow phase of a coin (Bullet's cylinder) against another coin, a box or a plane: the
// whole contact of the pair in one pass through coin_contact.h, written over the pair's
// manifold so that points that persist keep their solver state (warm-start impulses,
// friction directions, material) and the manifold holds exactly the contact of this step.
// Poses the coin rules do not cover go to Bullet's general convex test on the same manifold.
// A pair whose relative pose has barely changed since its contact was last computed keeps
// its points and only refreshes them.
class CoinCollisionAlgorithm : public btActivatingCollisionAlgorithm {
 public:
  CoinCollisionAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                         const btCollisionObjectWrapper* body0,
                         const btCollisionObjectWrapper* body1,
                         btConvexPenetrationDepthSolver* fallbackSolver);
  ~CoinCollisionAlgorithm() override;

  void processCollision(const btCollisionObjectWrapper* body0,
                        const btCollisionObjectWrapper* body1, const btDispatcherInfo& info,
                        btManifoldResult* result) override;
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1;
  }
  void getAllContactManifolds(btManifoldArray& manifolds) override;

  // Relative motion below which a pair keeps its points (metres, radians).
  static constexpr btScalar kReuseDistance = btScalar(0.0005);
  static constexpr btScalar kReuseAngle = btScalar(0.005);
  // A new point takes over the impulses of an old one of the same pair up to this far away.
  static constexpr btScalar kInheritDistance = btScalar(0.1);

  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    explicit CreateFunc(btConvexPenetrationDepthSolver* solver) : solver(solver) {}
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* body0,
                                                   const btCollisionObjectWrapper* body1) override;
    btConvexPenetrationDepthSolver* solver;
  };

 private:
  void UseManifold(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                   btManifoldResult* result);
  void ReleaseManifold();
  void Fallback(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                const btDispatcherInfo& info, btManifoldResult* result);

  btPersistentManifold* manifold_ = nullptr;
  btConvexConvexAlgorithm* fallback_ = nullptr;
  btConvexPenetrationDepthSolver* fallbackSolver_;
  // The breaking distance of a manifold of the pair, for the steps it holds none (taken once:
  // it follows from the two shapes alone).
  btScalar breakingThreshold_;
  btTransform lastRelative_;  // the relative pose of the last full test
  bool reusable_ = false;     // the manifold holds the points of that test
};

// The coin tests for a dispatcher: cylinder pairs and cylinders against boxes and planes. It
// must outlive the dispatcher it is registered with.
struct CoinAlgorithms {
  CoinAlgorithms() : create(&fallbackSolver) {}
  CoinAlgorithms(const CoinAlgorithms&) = delete;
  CoinAlgorithms& operator=(const CoinAlgorithms&) = delete;
  void RegisterWith(btCollisionDispatcher& dispatcher);

  btGjkEpaPenetrationDepthSolver fallbackSolver;
  CoinCollisionAlgorithm::CreateFunc create;
};

}  // namespace engine::physics_detail
