// The solver's iterations with the SSE2 rows inline (contact_solver.h): the same rows in the
// same order as Bullet's iterations with those rows as its row functions.

#include "platform/physics/contact_rows.h"
#include "platform/physics/contact_solver.h"

namespace engine::physics_detail {

// Decides, for both overrides below, whether their inline loops can replace Bullet's own. Those
// loops visit only the contact and friction pools, so a group with joint or rolling friction rows
// must be refused or those rows would go unsolved. Both callers test it anew on each call and fall
// back to the base class on false.
bool ContactSolver::InlineRows(const btContactSolverInfo& info, int numConstraints) const {
#if defined(__SSE2__)
  constexpr int kOtherOrder =
      SOLVER_RANDMIZE_ORDER | SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS;
  return simdRows_ && numConstraints == 0 && (info.m_solverMode & kOtherOrder) == 0 &&
         m_tmpSolverNonContactConstraintPool.size() == 0 &&
         m_tmpSolverContactRollingFrictionConstraintPool.size() == 0;
#else
  (void)info;
  (void)numConstraints;
  return false;
#endif
}

// One pass over the velocity rows. Each row changes the velocities the next one reads, so the
// order arrays must be followed. The result is the largest squared row residual: rows returning
// 0.1 and -0.3 give 0.09.
btScalar ContactSolver::solveSingleIteration(int iteration, btCollisionObject** bodies,
                                             int numBodies, btPersistentManifold** manifolds,
                                             int numManifolds, btTypedConstraint** constraints,
                                             int numConstraints, const btContactSolverInfo& info,
                                             btIDebugDraw* debugDrawer) {
#if defined(__SSE2__)
  if (InlineRows(info, numConstraints)) {
    btScalar residual = 0;
    // Contact and friction rows get no work past m_numIterations, even if the caller iterates
    // further.
    if (iteration >= info.m_numIterations) return residual;
    btSolverBody* solverBodies = m_tmpSolverBodyPool.size() > 0 ? &m_tmpSolverBodyPool[0] : nullptr;
    const int numContacts = m_tmpSolverContactConstraintPool.size();
    if (numContacts > 0) {
      btSolverConstraint* contacts = &m_tmpSolverContactConstraintPool[0];
      const int* order = &m_orderTmpConstraintPool[0];
      for (int j = 0; j < numContacts; ++j) {
        const btSolverConstraint& c = contacts[order[j]];
        // No upper limit is tested here: a contact's impulse may grow freely but not fall below
        // m_lowerLimit.
        const btScalar r =
            rows::Row<false>(solverBodies[c.m_solverBodyIdA], solverBodies[c.m_solverBodyIdB], c);
        residual = btMax(residual, r * r);
      }
    }
    // Includes the second rows that AnchorFriction appended, so an anchored point is solved here
    // twice, once per direction.
    const int numFriction = m_tmpSolverContactFrictionConstraintPool.size();
    if (numFriction > 0) {
      btSolverConstraint* friction = &m_tmpSolverContactFrictionConstraintPool[0];
      const btSolverConstraint* contacts = &m_tmpSolverContactConstraintPool[0];
      const int* order = &m_orderFrictionConstraintPool[0];
      for (int j = 0; j < numFriction; ++j) {
        btSolverConstraint& c = friction[order[j]];
        // In a friction row m_frictionIndex leads back to its contact row, whose impulse this pass
        // has just updated. With m_friction 0.5 and an impulse of 4 the limits are -2 and 2.
        const btScalar total = contacts[c.m_frictionIndex].m_appliedImpulse;
        // Written as a negation so that a NaN impulse is skipped too.
        if (!(total > btScalar(0))) continue;
        c.m_lowerLimit = -(c.m_friction * total);
        c.m_upperLimit = c.m_friction * total;
        const btScalar r =
            rows::Row<true>(solverBodies[c.m_solverBodyIdA], solverBodies[c.m_solverBodyIdB], c);
        residual = btMax(residual, r * r);
      }
    }
    return residual;
  }
#endif
  // With simdRows_ set, Bullet's loop still reaches the SSE2 rows, through the pointers solveGroup
  // installed.
  return btSequentialImpulseConstraintSolver::solveSingleIteration(
      iteration, bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info,
      debugDrawer);
}

// Works on the push and turn velocities alone, so correcting overlap leaves the velocities solved
// above untouched.
void ContactSolver::solveGroupCacheFriendlySplitImpulseIterations(
    btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds, int numManifolds,
    btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info,
    btIDebugDraw* debugDrawer) {
#if defined(__SSE2__)
  if (InlineRows(info, numConstraints)) {
    const int numContacts = m_tmpSolverContactConstraintPool.size();
    if (!info.m_splitImpulse || numContacts == 0) return;
    btSolverBody* solverBodies = &m_tmpSolverBodyPool[0];
    const btSolverConstraint* contacts = &m_tmpSolverContactConstraintPool[0];
    const int* order = &m_orderTmpConstraintPool[0];
    for (int iteration = 0; iteration < info.m_numIterations; ++iteration) {
      btScalar residual = 0;
      for (int j = 0; j < numContacts; ++j) {
        const btSolverConstraint& c = contacts[order[j]];
        const btScalar r =
            rows::RowSplit(solverBodies[c.m_solverBodyIdA], solverBodies[c.m_solverBodyIdB], c);
        residual = btMax(residual, r * r);
      }
      // Stops early once the worst row of a pass is within the threshold.
      if (residual <= info.m_leastSquaresResidualThreshold ||
          iteration >= info.m_numIterations - 1) {
        break;
      }
    }
    return;
  }
#endif
  btSequentialImpulseConstraintSolver::solveGroupCacheFriendlySplitImpulseIterations(
      bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer);
}

}  // namespace engine::physics_detail
