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

void ContactSolver::SetContactSweeps(int sweeps) {
  contactSweeps_ = sweeps < 0 ? 0 : (sweeps > kMaxContactSweeps ? kMaxContactSweeps : sweeps);
}

void ContactSolver::convertContacts(btPersistentManifold** manifolds, int numManifolds,
                                    const btContactSolverInfo& info) {
  anchored_.clear();
  if (anchors_) {
    for (int i = 0; i < numManifolds; ++i) {
      btPersistentManifold* m = manifolds[i];
      const btTransform& a = m->getBody0()->getWorldTransform();
      const btTransform& b = m->getBody1()->getWorldTransform();
      for (int k = 0; k < m->getNumContacts(); ++k) {
        btManifoldPoint& p = m->getContactPoint(k);
        if (!FrictionAnchor::Has(p)) continue;
        anchored_.push_back({&p, m, FrictionAnchor::OnA(p), FrictionAnchor::OnB(p),
                             FrictionAnchor::Drift(p, a, b)});
      }
    }
  }
  btSequentialImpulseConstraintSolver::convertContacts(manifolds, numManifolds, info);
  if (!anchored_.empty()) AnchorFriction(info);
}

void ContactSolver::AnchorFriction(const btContactSolverInfo& info) {
  // Bullet made a contact row for each point it kept, in the order of the manifolds and their
  // points, and one friction row along the sliding; an anchored point's friction row is made
  // again along the first of two fixed directions across the normal, and a row for the second
  // is added.
  const int rows = m_tmpSolverContactConstraintPool.size();
  const btScalar warm =
      (info.m_solverMode & SOLVER_USE_WARMSTARTING) != 0 ? info.m_warmstartingFactor : 0;
  int row = 0;
  for (Anchored& an : anchored_) {
    btManifoldPoint& p = *an.point;
    FrictionAnchor::Set(p, an.onA, an.onB);
    int r = row;
    while (r < rows && m_tmpSolverContactConstraintPool[r].m_originalContactPoint != &p) ++r;
    if (r == rows) continue;  // a point Bullet left out of the step
    row = r;
    const btSolverConstraint& contact = m_tmpSolverContactConstraintPool[row];
    const int idA = contact.m_solverBodyIdA, idB = contact.m_solverBodyIdB;
    btSolverBody& bodyA = m_tmpSolverBodyPool[idA];
    btSolverBody& bodyB = m_tmpSolverBodyPool[idB];
    // Bullet's solver takes the objects as mutable, for its own bookkeeping.
    auto* objA = const_cast<btCollisionObject*>(an.manifold->getBody0());
    auto* objB = const_cast<btCollisionObject*>(an.manifold->getBody1());
    const btVector3 relA = p.getPositionWorldOnA() - objA->getWorldTransform().getOrigin();
    const btVector3 relB = p.getPositionWorldOnB() - objB->getWorldTransform().getOrigin();
    btVector3 drift = an.drift;
    if (drift.length2() > FrictionAnchor::kSlip * FrictionAnchor::kSlip) {
      drift *= FrictionAnchor::kSlip / drift.length();
    }
    btVector3 dir[2];
    btPlaneSpace1(p.m_normalWorldOnB, dir[0], dir[1]);
    const btScalar lateral[2] = {p.m_appliedImpulseLateral1, p.m_appliedImpulseLateral2};
    for (int k = 0; k < 2; ++k) {
      int index = contact.m_frictionIndex;
      if (k == 1) {
        index = m_tmpSolverContactFrictionConstraintPool.size();
        m_tmpSolverContactFrictionConstraintPool.expandNonInitializing();
        an.secondRow = index;
      } else {
        // Take back whatever warm start Bullet gave its own row.
        const btSolverConstraint& own = m_tmpSolverContactFrictionConstraintPool[index];
        bodyA.internalApplyImpulse(own.m_contactNormal1 * bodyA.internalGetInvMass(),
                                   own.m_angularComponentA, -own.m_appliedImpulse);
        bodyB.internalApplyImpulse(own.m_contactNormal2 * bodyB.internalGetInvMass(),
                                   own.m_angularComponentB, -own.m_appliedImpulse);
      }
      btSolverConstraint& f = m_tmpSolverContactFrictionConstraintPool[index];
      // The velocity of body A's anchor against body B's that takes kAnchorBias of the drift.
      const btScalar back = -kAnchorBias * drift.dot(dir[k]) / info.m_timeStep;
      setupFrictionConstraint(f, dir[k], idA, idB, p, relA, relB, objA, objB, info.m_sor, info,
                              back);
      f.m_frictionIndex = row;
      f.m_appliedImpulse = lateral[k] * warm;
      bodyA.internalApplyImpulse(f.m_contactNormal1 * bodyA.internalGetInvMass(),
                                 f.m_angularComponentA, f.m_appliedImpulse);
      bodyB.internalApplyImpulse(f.m_contactNormal2 * bodyB.internalGetInvMass(),
                                 f.m_angularComponentB, f.m_appliedImpulse);
    }
  }
}

btScalar ContactSolver::solveGroupCacheFriendlyIterations(
    btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
    btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
    btIDebugDraw* debugDrawer) {
  const btScalar residual = btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyIterations(
      bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
  SweepContacts();
  return residual;
}

void ContactSolver::SweepContacts() {
  const int count = m_tmpSolverContactConstraintPool.size();
  if (count == 0) return;
  btSolverBody* bodies = &m_tmpSolverBodyPool[0];
  const btSolverConstraint* contacts = &m_tmpSolverContactConstraintPool[0];
  const int* order = &m_orderTmpConstraintPool[0];
  for (int k = 0; k < contactSweeps_; ++k) {
    for (int j = 0; j < count; ++j) {
      const btSolverConstraint& c = contacts[order[j]];
#if defined(__SSE2__)
      if (simdRows_) {
        rows::Row<false>(bodies[c.m_solverBodyIdA], bodies[c.m_solverBodyIdB], c);
        continue;
      }
#endif
      m_resolveSingleConstraintRowLowerLimit(bodies[c.m_solverBodyIdA], bodies[c.m_solverBodyIdB],
                                             c);
    }
  }
}

btScalar ContactSolver::solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies,
                                                      const btContactSolverInfo& info) {
  // Bullet keeps the impulse of a point's first friction row; the second is ours to keep.
  for (const Anchored& an : anchored_) {
    if (an.secondRow < 0) continue;
    an.point->m_appliedImpulseLateral2 =
        m_tmpSolverContactFrictionConstraintPool[an.secondRow].m_appliedImpulse;
  }
  const btScalar result =
      btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyFinish(bodies, numBodies, info);
  for (const Anchored& an : anchored_) FrictionAnchor::Set(*an.point, an.onA, an.onB);
  anchored_.clear();
  return result;
}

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
