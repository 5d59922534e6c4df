#pragma once

// The solver's rows in SSE2: Bullet's scalar contact, friction and split-impulse rows with the
// sums of their dot products taken across the lanes. The solver hands them to Bullet as its
// row functions and runs them inline in its own iterations (contact_solver.h).

#include <BulletDynamics/ConstraintSolver/btSolverBody.h>
#include <BulletDynamics/ConstraintSolver/btSolverConstraint.h>

#if defined(__SSE2__)
#include <emmintrin.h>

namespace engine::physics_detail::rows {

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
inline btScalar Row(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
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

inline btScalar RowSplit(btSolverBody& a, btSolverBody& b, const btSolverConstraint& c) {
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

}  // namespace engine::physics_detail::rows

#endif
