#pragma once

#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>

#include <vector>

#include "platform/physics/friction_anchor.h"

namespace engine::physics_detail {

// Bullet's sequential impulse solver, with sleeping bodies held still as static ones are. A
// sleeping body that an awake one touches is otherwise solved as a free body that takes the
// push without moving (a sleeping body is not integrated), so an awake body resting on it sinks
// into it. Bodies that something moving touches have been woken by their island before the
// solver runs (island_manager.h); what is still asleep here stays put. With `SetWakePushed`
// (the islands' settled sleep) a held body wakes for the next step when the awake bodies
// pushed it, across their weight, with more than it takes to give it kWakeSpeed (coins shoved
// into a sleeping one by the pusher; coins resting on it press it along their weight and leave
// it asleep), and the solver takes the world's manifolds in one group, leaving out those of
// triggers and of two sleeping bodies.
//
// Friction of anchored points (friction_anchor.h, `SetFrictionAnchors`) runs in two directions
// across the normal, each asking the bodies to move the anchors' drift back together at
// kAnchorBias of it per step, within the friction limit; other points keep Bullet's one
// direction along their sliding. After its iterations the solver sweeps the contact rows alone
// `SetContactSweeps` more times: a stack carries its load only when the rows of its contacts
// have passed it down from coin to coin, which takes about one sweep per coin of the stack, and
// a contact row costs a third of a point's rows (the two friction rows are not swept again).
//
// With `simdRows` the solver's rows (the contact, friction and split-impulse rows solved in
// every iteration) run through SSE2 versions of Bullet's scalar rows: Bullet's own SIMD rows
// are built only on some platforms. They give the scalar result to rounding (the sums are
// taken in another order). The iterations then run those rows inline, in Bullet's order (all
// contact rows, then the friction rows with limits from their contact's impulse), instead of
// through Bullet's row function pointers; worlds with joints, rolling friction or another
// solver order take Bullet's own iterations.
class ContactSolver : public btSequentialImpulseConstraintSolver {
 public:
  static constexpr btScalar kWakeSpeed = btScalar(0.5);   // metres per second
  static constexpr btScalar kAnchorBias = btScalar(0.5);  // share of the drift taken per step
  static constexpr int kMaxContactSweeps = 200;

  explicit ContactSolver(bool simdRows);
  bool simdRows() const { return simdRows_; }
  void SetWakePushed(bool on) { wakePushed_ = on; }
  bool frictionAnchors() const { return anchors_; }
  void SetFrictionAnchors(bool on) { anchors_ = on; }
  int contactSweeps() const { return contactSweeps_; }
  // Clamped to 0 .. kMaxContactSweeps.
  void SetContactSweeps(int sweeps);

  // The SSE2 rows, for tests (null where SSE2 is not available).
  static btSingleConstraintRowSolver SimdRowGeneric();
  static btSingleConstraintRowSolver SimdRowLowerLimit();
  static btSingleConstraintRowSolver SimdRowSplitPenetration();

  btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                      int numManifolds, btTypedConstraint** constraints, int numConstraints,
                      const btContactSolverInfo& info, btIDebugDraw* debugDrawer,
                      btDispatcher* dispatcher) override;

 protected:
  void convertContacts(btPersistentManifold** manifolds, int numManifolds,
                       const btContactSolverInfo& info) override;
  btScalar solveGroupCacheFriendlyIterations(btCollisionObject** bodies, int numBodies,
                                             btPersistentManifold** manifolds, int numManifolds,
                                             btTypedConstraint** constraints, int numConstraints,
                                             const btContactSolverInfo& info,
                                             btIDebugDraw* debugDrawer) override;
  btScalar solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies,
                                         const btContactSolverInfo& info) override;
  btScalar solveSingleIteration(int iteration, btCollisionObject** bodies, int numBodies,
                                btPersistentManifold** manifolds, int numManifolds,
                                btTypedConstraint** constraints, int numConstraints,
                                const btContactSolverInfo& info,
                                btIDebugDraw* debugDrawer) override;
  void solveGroupCacheFriendlySplitImpulseIterations(
      btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
      btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
      btIDebugDraw* debugDrawer) override;

 private:
  // An anchored point of the step: its anchors (Bullet writes its friction directions over the
  // fields that keep them), its drift, and the friction row of its second direction.
  struct Anchored {
    btManifoldPoint* point;
    const btPersistentManifold* manifold;
    btVector3 onA, onB, drift;
    int secondRow = -1;
  };
  void AnchorFriction(const btContactSolverInfo& info);
  void SweepContacts();
  // Whether this group's rows are all contact and friction rows in Bullet's plain order, so
  // that the inline iterations give what Bullet's would.
  bool InlineRows(const btContactSolverInfo& info, int numConstraints) const;
  struct Held {
    btRigidBody* body;
    btScalar mass;
    btVector3 inertia;
  };
  void Hold(const btCollisionObject* object);
  void WakePushed(btPersistentManifold** manifolds, int numManifolds);
  std::vector<Held> held_;
  std::vector<btPersistentManifold*> solved_;
  bool simdRows_ = false;
  bool wakePushed_ = false;
  bool anchors_ = true;
  int contactSweeps_ = 0;
  std::vector<Anchored> anchored_;
};

}  // namespace engine::physics_detail
