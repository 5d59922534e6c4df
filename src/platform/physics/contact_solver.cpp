#include "platform/physics/contact_solver.h"

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::physics_detail {

#if defined(__SSE2__)
namespace {

// Bullet's vectors are not 16-byte aligned in this build: unaligned loads and stores.
inline __m128 Load(const btVector3& v) {
  return _mm_loadu_ps(v.m_floats);
}

// a . b + c . d over x, y and z, in the lowest lane.
inline float Dot2(const btVector3& a, const btVector3& b, const btVector3& c, const btVector3& d) {
  const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const __m128 m =
      _mm_and_ps(_mm_add_ps(_mm_mul_ps(Load(a), Load(b)), _mm_mul_ps(Load(c), Load(d))), xyz);
  __m128 shuffled = _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1));
  __m128 sums = _mm_add_ps(m, shuffled);
  shuffled = _mm_movehl_ps(shuffled, sums);
  return _mm_cvtss_f32(_mm_add_ss(sums, shuffled));
}

// v += a * b * (c * s), on all four lanes.
inline void AddScaled(btVector3& v, const btVector3& a, const btVector3& b, const btVector3& c,
                      float s) {
  const __m128 r = _mm_mul_ps(_mm_mul_ps(Load(a), Load(b)), _mm_mul_ps(Load(c), _mm_set1_ps(s)));
  _mm_storeu_ps(v.m_floats, _mm_add_ps(Load(v), r));
}

inline void Apply(btSolverBody& body, const btVector3& normal, const btVector3& angular,
                  float impulse, bool push) {
  if (body.m_originalBody == nullptr) return;
  const btVector3 one(1, 1, 1);
  AddScaled(push ? body.m_pushVelocity : body.m_deltaLinearVelocity, normal, body.m_invMass,
            body.m_linearFactor, impulse);
  AddScaled(push ? body.m_turnVelocity : body.m_deltaAngularVelocity, angular, one,
            body.m_angularFactor, impulse);
}

template <bool kUpperLimit>
btScalar Row(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
  btScalar delta = c.m_rhs - btScalar(c.m_appliedImpulse) * c.m_cfm;
  delta -= Dot2(c.m_contactNormal1, a.m_deltaLinearVelocity, c.m_relpos1CrossNormal,
                a.m_deltaAngularVelocity) *
           c.m_jacDiagABInv;
  delta -= Dot2(c.m_contactNormal2, b.m_deltaLinearVelocity, c.m_relpos2CrossNormal,
                b.m_deltaAngularVelocity) *
           c.m_jacDiagABInv;
  const btScalar sum = btScalar(c.m_appliedImpulse) + delta;
  if (sum < c.m_lowerLimit) {
    delta = c.m_lowerLimit - c.m_appliedImpulse;
    c.m_appliedImpulse = c.m_lowerLimit;
  } else if (kUpperLimit && sum > c.m_upperLimit) {
    delta = c.m_upperLimit - c.m_appliedImpulse;
    c.m_appliedImpulse = c.m_upperLimit;
  } else {
    c.m_appliedImpulse = sum;
  }
  Apply(a, c.m_contactNormal1, c.m_angularComponentA, delta, false);
  Apply(b, c.m_contactNormal2, c.m_angularComponentB, delta, false);
  return delta * (btScalar(1) / c.m_jacDiagABInv);
}

btScalar RowSplit(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
  btScalar delta = 0;
  if (c.m_rhsPenetration != 0) {
    delta = c.m_rhsPenetration - btScalar(c.m_appliedPushImpulse) * c.m_cfm;
    delta -= Dot2(c.m_contactNormal1, a.m_pushVelocity, c.m_relpos1CrossNormal, a.m_turnVelocity) *
             c.m_jacDiagABInv;
    delta -= Dot2(c.m_contactNormal2, b.m_pushVelocity, c.m_relpos2CrossNormal, b.m_turnVelocity) *
             c.m_jacDiagABInv;
    const btScalar sum = btScalar(c.m_appliedPushImpulse) + delta;
    if (sum < c.m_lowerLimit) {
      delta = c.m_lowerLimit - c.m_appliedPushImpulse;
      c.m_appliedPushImpulse = c.m_lowerLimit;
    } else {
      c.m_appliedPushImpulse = sum;
    }
    Apply(a, c.m_contactNormal1, c.m_angularComponentA, delta, true);
    Apply(b, c.m_contactNormal2, c.m_angularComponentB, delta, true);
  }
  return delta * (btScalar(1) / c.m_jacDiagABInv);
}

}  // namespace

btSingleConstraintRowSolver ContactSolver::SimdRowGeneric() {
  return &Row<true>;
}
btSingleConstraintRowSolver ContactSolver::SimdRowLowerLimit() {
  return &Row<false>;
}
btSingleConstraintRowSolver ContactSolver::SimdRowSplitPenetration() {
  return &RowSplit;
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
