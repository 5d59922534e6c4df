// The solver's SSE2 rows against Bullet's scalar rows on random rows: the same impulses and
// velocity changes to rounding, for contact (lower limit), friction (both limits) and
// split-impulse rows, with a clamped and an unclamped impulse and with one side fixed.

#include "platform/physics/contact_solver.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <random>

namespace engine::physics_detail {
namespace {

class RowMaker {
 public:
  explicit RowMaker(unsigned seed) : rng_(seed) {}
  btScalar U(btScalar lo, btScalar hi) {
    return std::uniform_real_distribution<btScalar>(lo, hi)(rng_);
  }
  btVector3 V(btScalar r) { return {U(-r, r), U(-r, r), U(-r, r)}; }

  void Body(btSolverBody& b, btRigidBody* original) {
    b = btSolverBody{};
    b.m_originalBody = original;
    b.m_deltaLinearVelocity = V(1);
    b.m_deltaAngularVelocity = V(3);
    b.m_pushVelocity = V(0.5f);
    b.m_turnVelocity = V(1);
    b.m_invMass = btVector3(1, 1, 1) * U(10, 100);
    b.m_linearFactor = btVector3(1, 1, 1);
    b.m_angularFactor = btVector3(1, U(0, 1) < 0.2f ? 0.0f : 1.0f, 1);
  }
  void Constraint(btSolverConstraint& c) {
    c = btSolverConstraint{};
    c.m_contactNormal1 = V(1).normalized();
    c.m_contactNormal2 = -c.m_contactNormal1;
    c.m_relpos1CrossNormal = V(0.4f);
    c.m_relpos2CrossNormal = V(0.4f);
    c.m_angularComponentA = V(20);
    c.m_angularComponentB = V(20);
    c.m_appliedImpulse = U(0, 0.01f);
    c.m_appliedPushImpulse = U(0, 0.01f);
    c.m_jacDiagABInv = U(0.001f, 0.02f);
    c.m_rhs = U(-0.01f, 0.01f);
    c.m_rhsPenetration = U(0, 1) < 0.3f ? 0.0f : U(-0.01f, 0.01f);
    c.m_cfm = U(0, 1e-4f);
    c.m_lowerLimit = U(-0.01f, 0);
    c.m_upperLimit = U(0, 0.01f);
  }

 private:
  std::mt19937 rng_;
};

void ExpectNear(const btVector3& a, const btVector3& b, const char* what, int i) {
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(a[k], b[k], 1e-5f * (1 + std::fabs(b[k]))) << what << " row " << i;
  }
}

TEST(ContactSolverTest, SimdRowsGiveTheScalarResultToRounding) {
  if (ContactSolver::SimdRowGeneric() == nullptr) GTEST_SKIP() << "no SSE2 on this machine";
  btSequentialImpulseConstraintSolver reference;
  struct Kind {
    const char* name;
    btSingleConstraintRowSolver scalar, simd;
  };
  const Kind kinds[] = {
      {"friction", reference.getScalarConstraintRowSolverGeneric(),
       ContactSolver::SimdRowGeneric()},
      {"contact", reference.getScalarConstraintRowSolverLowerLimit(),
       ContactSolver::SimdRowLowerLimit()},
  };
  // Bullet keeps its scalar split-impulse row to itself: this one is checked against the sum
  // it must produce below.
  btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, nullptr);
  btRigidBody originalA(info), originalB(info);
  RowMaker make(7);
  for (const Kind& kind : kinds) {
    for (int i = 0; i < 2000; ++i) {
      btSolverBody a1, b1;
      make.Body(a1, &originalA);
      make.Body(b1, i % 5 == 0 ? nullptr : &originalB);  // every fifth row against a fixed body
      btSolverConstraint c1;
      make.Constraint(c1);
      btSolverBody a2 = a1, b2 = b1;
      btSolverConstraint c2 = c1;
      const btScalar r1 = kind.scalar(a1, b1, c1);
      const btScalar r2 = kind.simd(a2, b2, c2);
      EXPECT_NEAR(r2, r1, 1e-5f * (1 + std::fabs(r1))) << kind.name << " row " << i;
      EXPECT_NEAR(c2.m_appliedImpulse, c1.m_appliedImpulse, 1e-7f) << kind.name << " row " << i;
      ExpectNear(a2.m_deltaLinearVelocity, a1.m_deltaLinearVelocity, kind.name, i);
      ExpectNear(a2.m_deltaAngularVelocity, a1.m_deltaAngularVelocity, kind.name, i);
      ExpectNear(b2.m_deltaLinearVelocity, b1.m_deltaLinearVelocity, kind.name, i);
      ExpectNear(b2.m_deltaAngularVelocity, b1.m_deltaAngularVelocity, kind.name, i);
    }
  }
}

TEST(ContactSolverTest, TheSimdSplitImpulseRowPushesAsTheScalarFormulaDoes) {
  if (ContactSolver::SimdRowSplitPenetration() == nullptr) GTEST_SKIP() << "no SSE2";
  btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, nullptr);
  btRigidBody originalA(info), originalB(info);
  RowMaker make(11);
  for (int i = 0; i < 2000; ++i) {
    btSolverBody a, b;
    make.Body(a, &originalA);
    make.Body(b, &originalB);
    btSolverConstraint c;
    make.Constraint(c);
    const btSolverBody a0 = a, b0 = b;
    const btSolverConstraint c0 = c;
    ContactSolver::SimdRowSplitPenetration()(a, b, c);
    // The row in scalar arithmetic.
    btScalar delta = 0;
    btScalar applied = c0.m_appliedPushImpulse;
    if (c0.m_rhsPenetration != 0) {
      delta = c0.m_rhsPenetration - btScalar(c0.m_appliedPushImpulse) * c0.m_cfm;
      delta -= (c0.m_contactNormal1.dot(a0.m_pushVelocity) +
                c0.m_relpos1CrossNormal.dot(a0.m_turnVelocity)) *
               c0.m_jacDiagABInv;
      delta -= (c0.m_contactNormal2.dot(b0.m_pushVelocity) +
                c0.m_relpos2CrossNormal.dot(b0.m_turnVelocity)) *
               c0.m_jacDiagABInv;
      const btScalar sum = applied + delta;
      if (sum < c0.m_lowerLimit) {
        delta = c0.m_lowerLimit - applied;
        applied = c0.m_lowerLimit;
      } else {
        applied = sum;
      }
    }
    EXPECT_NEAR(c.m_appliedPushImpulse, applied, 1e-7f) << i;
    ExpectNear(a.m_pushVelocity,
               a0.m_pushVelocity + c0.m_contactNormal1 * a0.m_invMass * delta * a0.m_linearFactor,
               "push", i);
    ExpectNear(b.m_turnVelocity,
               b0.m_turnVelocity + c0.m_angularComponentB * (delta * b0.m_angularFactor), "turn",
               i);
  }
}

}  // namespace
}  // namespace engine::physics_detail
