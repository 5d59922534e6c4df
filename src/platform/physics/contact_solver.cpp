#include "platform/physics/contact_solver.h"

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include "platform/physics/contact_rows.h"

namespace engine::physics_detail {

#if defined(__SSE2__)

btSingleConstraintRowSolver ContactSolver::SimdRowGeneric() {
  return &rows::Row<true>;
}
btSingleConstraintRowSolver ContactSolver::SimdRowLowerLimit() {
  return &rows::Row<false>;
}
btSingleConstraintRowSolver ContactSolver::SimdRowSplitPenetration() {
  return &rows::RowSplit;
}
#else
btSingleConstraintRowSolver ContactSolver::SimdRowGeneric() {
  return nullptr;
}
btSingleConstraintRowSolver ContactSolver::SimdRowLowerLimit() {
  return nullptr;
}
btSingleConstraintRowSolver ContactSolver::SimdRowSplitPenetration() {
  return nullptr;
}
#endif

ContactSolver::ContactSolver(bool simdRows) : simdRows_(simdRows && SimdRowGeneric() != nullptr) {}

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

void ContactSolver::WakePushed(btPersistentManifold** manifolds, int numManifolds) {
  for (int i = 0; i < numManifolds; ++i) {
    btPersistentManifold* m = manifolds[i];
    const btCollisionObject* a = m->getBody0();
    const btCollisionObject* b = m->getBody1();
    const bool aHeld =
        a->getActivationState() == ISLAND_SLEEPING && !a->isStaticOrKinematicObject();
    const bool bHeld =
        b->getActivationState() == ISLAND_SLEEPING && !b->isStaticOrKinematicObject();
    if (aHeld == bHeld) continue;
    auto* held = const_cast<btRigidBody*>(btRigidBody::upcast(aHeld ? a : b));
    const btRigidBody* pusher = btRigidBody::upcast(aHeld ? b : a);
    if (held == nullptr || pusher == nullptr || pusher->isStaticOrKinematicObject()) continue;
    // The normal impulses of the step, on the held body.
    btVector3 impulse(0, 0, 0);
    for (int k = 0; k < m->getNumContacts(); ++k) {
      const btManifoldPoint& p = m->getContactPoint(k);
      impulse += p.m_normalWorldOnB * p.m_appliedImpulse;
    }
    // The part that carries weight is what resting on the body gives; the rest pushes it.
    const btVector3& gravity = pusher->getGravity();
    if (!gravity.fuzzyZero()) {
      const btVector3 down = gravity.normalized();
      impulse -= down * impulse.dot(down);
    }
    if (impulse.length2() * held->getInvMass() * held->getInvMass() > kWakeSpeed * kWakeSpeed) {
      held->activate(true);
    }
  }
}

btScalar ContactSolver::solveGroup(btCollisionObject** bodies, int numBodies,
                                   btPersistentManifold** manifolds, int numManifolds,
                                   btTypedConstraint** constraints, int numConstraints,
                                   const btContactSolverInfo& info, btIDebugDraw* debugDrawer,
                                   btDispatcher* dispatcher) {
  if (simdRows_) {
    // Bullet picks its own rows again whenever the solver mode differs from the one it saw
    // last: it sees this one, and ours stay.
    m_cachedSolverMode = info.m_solverMode;
    m_resolveSingleConstraintRowGeneric = SimdRowGeneric();
    m_resolveSingleConstraintRowLowerLimit = SimdRowLowerLimit();
    m_resolveSplitPenetrationImpulse = SimdRowSplitPenetration();
  }
  held_.clear();
  if (wakePushed_) {
    // The islands come in one group (island_manager.h) with every manifold of the world: those
    // of triggers and those between sleeping bodies are left out, as Bullet's islands leave
    // them.
    solved_.clear();
    for (int i = 0; i < numManifolds; ++i) {
      btPersistentManifold* m = manifolds[i];
      const btCollisionObject* a = m->getBody0();
      const btCollisionObject* b = m->getBody1();
      if (m->getNumContacts() == 0 || (!a->isActive() && !b->isActive())) continue;
      if (dispatcher != nullptr && !dispatcher->needsResponse(a, b)) continue;
      solved_.push_back(m);
    }
    manifolds = solved_.empty() ? nullptr : solved_.data();
    numManifolds = static_cast<int>(solved_.size());
  }
  for (int i = 0; i < numManifolds; ++i) {
    Hold(manifolds[i]->getBody0());
    Hold(manifolds[i]->getBody1());
  }
  const btScalar result = btSequentialImpulseConstraintSolver::solveGroup(
      bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer,
      dispatcher);
  for (const Held& h : held_) h.body->setMassProps(h.mass, h.inertia);
  if (wakePushed_ && !held_.empty()) WakePushed(manifolds, numManifolds);
  return result;
}

}  // namespace engine::physics_detail
