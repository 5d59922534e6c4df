#include "platform/physics/contact_solver.h"

#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace engine::physics_detail {

void ContactSolver::Hold(const btCollisionObject* object) {
  if (object->getActivationState() != ISLAND_SLEEPING || object->isStaticOrKinematicObject()) {
    return;
  }
  // Bullet's bodies are const here only because manifolds hand them out that way.
  auto* body = const_cast<btRigidBody*>(btRigidBody::upcast(object));
  if (body == nullptr || body->getInvMass() == 0) return;
  held_.push_back({body, 1 / body->getInvMass(), body->getLocalInertia()});
  // A body without mass is a fixed one to the solver (Bullet marks it static meanwhile).
  body->setMassProps(0, held_.back().inertia);
}

btScalar ContactSolver::solveGroup(btCollisionObject** bodies, int numBodies,
                                   btPersistentManifold** manifolds, int numManifolds,
                                   btTypedConstraint** constraints, int numConstraints,
                                   const btContactSolverInfo& info, btIDebugDraw* debugDrawer,
                                   btDispatcher* dispatcher) {
  held_.clear();
  for (int i = 0; i < numManifolds; ++i) {
    Hold(manifolds[i]->getBody0());
    Hold(manifolds[i]->getBody1());
  }
  const btScalar result = btSequentialImpulseConstraintSolver::solveGroup(
      bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer,
      dispatcher);
  for (const Held& h : held_) h.body->setMassProps(h.mass, h.inertia);
  return result;
}

}  // namespace engine::physics_detail
