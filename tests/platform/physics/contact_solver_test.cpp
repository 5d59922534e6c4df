// The solver's SSE2 rows against Bullet's scalar rows on random rows: the same impulses and
// velocity changes to rounding, for contact (lower limit), friction (both limits) and
// split-impulse rows, with a clamped and an unclamped impulse and with one side fixed; and the
// solver's inline iterations against Bullet's iterations over the same rows on a dropped heap.

#include "platform/physics/contact_solver.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace engine::physics_detail {
namespace {

// Draws random solver bodies and rows from one seeded generator, so a seed and an order of calls
// fix the whole sequence. The fields are drawn independently and need not describe a real contact:
// the tests compare arithmetic, not physics.
class RowMaker {
 public:
  explicit RowMaker(unsigned seed) : rng_(seed) {}
  btScalar U(btScalar lo, btScalar hi) {
    return std::uniform_real_distribution<btScalar>(lo, hi)(rng_);
  }
  // The braces evaluate the three draws left to right, so x, y and z take their numbers in a fixed
  // order. The range bounds each component, not the length.
  btVector3 V(btScalar r) { return {U(-r, r), U(-r, r), U(-r, r)}; }

  // Overwrites the whole body. A null `original` marks it as fixed, yet it still gets a nonzero
  // inverse mass, so a row that judged by the mass alone would move it and disagree with the
  // scalar row.
  void Body(btSolverBody& b, btRigidBody* original) {
    b = btSolverBody{};
    b.m_originalBody = original;
    b.m_deltaLinearVelocity = V(1);
    b.m_deltaAngularVelocity = V(3);
    b.m_pushVelocity = V(0.5f);
    b.m_turnVelocity = V(1);
    b.m_invMass = btVector3(1, 1, 1) * U(10, 100);
    b.m_linearFactor = btVector3(1, 1, 1);
    // About one body in five may not turn about y, which shows whether a row applies the angular
    // factor.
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
    // The impulse so far may start above the upper limit drawn below, so both clamps get
    // exercised. With 0.008 applied, an upper limit of 0.003 and a sum above it, the friction row
    // must give a change of -0.005.
    c.m_appliedImpulse = U(0, 0.01f);
    c.m_appliedPushImpulse = U(0, 0.01f);
    c.m_jacDiagABInv = U(0.001f, 0.02f);
    c.m_rhs = U(-0.01f, 0.01f);
    // Zero means no penetration to push out; about three rows in ten take that branch of the
    // split-impulse row.
    c.m_rhsPenetration = U(0, 1) < 0.3f ? 0.0f : U(-0.01f, 0.01f);
    c.m_cfm = U(0, 1e-4f);
    c.m_lowerLimit = U(-0.01f, 0);
    c.m_upperLimit = U(0, 0.01f);
  }

 private:
  std::mt19937 rng_;
};

void ExpectNear(const btVector3& a, const btVector3& b, const char* what, int i) {
  // The tolerance is absolute near zero and relative for large values, measured on `b`, the
  // reference: a component of 3 may differ by 4e-5.
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(a[k], b[k], 1e-5f * (1 + std::fabs(b[k]))) << what << " row " << i;
  }
}

TEST(ContactSolverTest, SimdRowsGiveTheScalarResultToRounding) {
  // The getter returns null where the SSE2 rows cannot run, so this has to come before the table
  // that stores the pointers.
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
  // The solver bodies only point at these two; their mass of 1 has nothing to do with the inverse
  // masses that RowMaker draws.
  btRigidBody originalA(info), originalB(info);
  RowMaker make(7);
  for (const Kind& kind : kinds) {
    for (int i = 0; i < 2000; ++i) {
      btSolverBody a1, b1;
      make.Body(a1, &originalA);
      make.Body(b1, i % 5 == 0 ? nullptr : &originalB);  // every fifth row against a fixed body
      btSolverConstraint c1;
      make.Constraint(c1);
      // Rows change the bodies and the constraint in place, so the copies must be taken before the
      // scalar row runs.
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
    // The expected result is worked out from the state before the call, since the row overwrites
    // its arguments.
    const btSolverBody a0 = a, b0 = b;
    const btSolverConstraint c0 = c;
    ContactSolver::SimdRowSplitPenetration()(a, b, c);
    // The row in scalar arithmetic.
    btScalar delta = 0;
    btScalar applied = c0.m_appliedPushImpulse;
    if (c0.m_rhsPenetration != 0) {
      // The wanted push impulse, less the softening share of what is already applied, less the
      // impulse that the present push and turn velocities of both bodies account for.
      delta = c0.m_rhsPenetration - btScalar(c0.m_appliedPushImpulse) * c0.m_cfm;
      delta -= (c0.m_contactNormal1.dot(a0.m_pushVelocity) +
                c0.m_relpos1CrossNormal.dot(a0.m_turnVelocity)) *
               c0.m_jacDiagABInv;
      delta -= (c0.m_contactNormal2.dot(b0.m_pushVelocity) +
                c0.m_relpos2CrossNormal.dot(b0.m_turnVelocity)) *
               c0.m_jacDiagABInv;
      const btScalar sum = applied + delta;
      // The limit holds for the accumulated impulse, not for this change. With 0.004 applied, a
      // change of -0.010 and a limit of -0.002, the sum of -0.006 is too low, so the change
      // becomes -0.006 and the total -0.002. There is no upper clamp.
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
    // The angular component already contains the inverse inertia, so no mass appears here as it
    // does in the linear check.
    ExpectNear(b.m_turnVelocity,
               b0.m_turnVelocity + c0.m_angularComponentB * (delta * b0.m_angularFactor), "turn",
               i);
  }
}

// Bullet's own iterations over the SSE2 rows, handed to it as its row functions: what the
// contact solver's inline iterations must reproduce bit for bit.
class PointerRowSolver : public btSequentialImpulseConstraintSolver {
 public:
  btScalar solveGroup(btCollisionObject** bodies, int numBodies, btPersistentManifold** manifolds,
                      int numManifolds, btTypedConstraint** constraints, int numConstraints,
                      const btContactSolverInfo& info, btIDebugDraw* debugDrawer,
                      btDispatcher* dispatcher) override {
    // Bullet reinstalls its own row functions during setup when the mode differs from the cached
    // one. Storing the mode first keeps the three pointers set below in place.
    m_cachedSolverMode = info.m_solverMode;
    m_resolveSingleConstraintRowGeneric = ContactSolver::SimdRowGeneric();
    m_resolveSingleConstraintRowLowerLimit = ContactSolver::SimdRowLowerLimit();
    m_resolveSplitPenetrationImpulse = ContactSolver::SimdRowSplitPenetration();
    return btSequentialImpulseConstraintSolver::solveGroup(
        bodies, numBodies, manifolds, numManifolds, constraints, numConstraints, info, debugDrawer,
        dispatcher);
  }
};

// A heap of coins and blocks dropped on a floor, stepped with the given solver; the bits of
// every body's pose and velocities at the end.
std::vector<btScalar> DropHeap(std::unique_ptr<btConstraintSolver> solver, int solverModeExtra,
                               btScalar rolling) {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  // The world keeps a raw pointer to the solver; the parameter that owns it outlives every local
  // here, the world included.
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, solver.get(), &configuration);
  world.getSolverInfo().m_solverMode |= solverModeExtra;
  btBoxShape floorShape(btVector3(5, 0.5f, 5));
  btCylinderShape coinShape(btVector3(0.35f, 0.05f, 0.35f));
  btBoxShape blockShape(btVector3(0.3f, 0.05f, 0.3f));
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  bodies.push_back(std::make_unique<btRigidBody>(0, nullptr, &floorShape));
  bodies.back()->setWorldTransform(
      btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
  // Twelve layers of five, every fourth body a block. Body 7 is a block in column 2 of layer 1, at
  // (0, 0.22, 0) and tilted by 0.4 radians. Neighbours in a layer overlap in plan, so they collide
  // as they fall.
  for (int i = 0; i < 60; ++i) {
    btCollisionShape* shape = i % 4 == 3 ? static_cast<btCollisionShape*>(&blockShape) : &coinShape;
    btVector3 inertia;
    shape->calculateLocalInertia(0.01f, inertia);
    bodies.push_back(std::make_unique<btRigidBody>(0.01f, nullptr, shape, inertia));
    const btQuaternion tilt(btVector3(1, 0, 0.3f).normalized(),
                            0.2f * static_cast<btScalar>(i % 5));
    bodies.back()->setWorldTransform(
        btTransform(tilt, btVector3(0.45f * static_cast<btScalar>(i % 5) - 0.9f,
                                    0.1f + 0.12f * static_cast<btScalar>(i / 5),
                                    0.4f * static_cast<btScalar>((i * 7) % 3) - 0.4f)));
    bodies.back()->setRollingFriction(rolling);
  }
  for (auto& b : bodies) world.addRigidBody(b.get());
  // With zero substeps allowed, Bullet takes each call as exactly one step of the given length,
  // with no time carried over: 2.4 seconds in all.
  for (int step = 0; step < 120; ++step) world.stepSimulation(0.02f, 0, 0.02f);
  std::vector<btScalar> out;
  for (auto& b : bodies) {
    const btTransform& t = b->getWorldTransform();
    for (const btVector3& v : {t.getOrigin(), t.getBasis()[0], t.getBasis()[1], t.getBasis()[2],
                               b->getLinearVelocity(), b->getAngularVelocity()}) {
      // Only x, y and z are kept; the fourth float is padding and could differ without meaning
      // anything in a bitwise comparison.
      out.insert(out.end(), v.m_floats, v.m_floats + 3);
    }
  }
  // The bodies are declared after the world and so destroyed before it; they have to leave it
  // while both still exist.
  for (auto& b : bodies) world.removeRigidBody(b.get());
  return out;
}

// Compares bytes, not values: 0 and -0 count as different, and no rounding difference is
// tolerated.
bool SameBits(const std::vector<btScalar>& a, const std::vector<btScalar>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(btScalar)) == 0;
}

TEST(ContactSolverTest, InlineIterationsSolveAsBulletsIterationsOverTheSameRows) {
  if (ContactSolver::SimdRowGeneric() == nullptr) GTEST_SKIP() << "no SSE2";
  struct Case {
    const char* name;
    int solverModeExtra;
    btScalar rolling;
  };
  const Case cases[] = {
      {"one friction direction", 0, 0},
      {"two friction directions", SOLVER_USE_2_FRICTION_DIRECTIONS, 0},
      {"interleaved rows (Bullet's iterations)", SOLVER_INTERLEAVE_CONTACT_AND_FRICTION_CONSTRAINTS,
       0},
      {"rolling friction (Bullet's iterations)", 0, 0.05f},
  };
  for (const Case& c : cases) {
    // Each run gets a new solver and a new world, so nothing cached in one heap can influence the
    // next.
    const std::vector<btScalar> inlined =
        DropHeap(std::make_unique<ContactSolver>(true), c.solverModeExtra, c.rolling);
    const std::vector<btScalar> pointers =
        DropHeap(std::make_unique<PointerRowSolver>(), c.solverModeExtra, c.rolling);
    // Bit equality is a fair demand because both runs use the same rows in the same start state; a
    // single row solved in another order could change the rounding, and the collisions of 120
    // steps would spread it.
    EXPECT_TRUE(SameBits(inlined, pointers)) << c.name;
  }
  // The comparison sees a change of rounding: Bullet's scalar rows end elsewhere.
  EXPECT_FALSE(SameBits(DropHeap(std::make_unique<ContactSolver>(true), 0, 0),
                        DropHeap(std::make_unique<ContactSolver>(false), 0, 0)));
}

}  // namespace
}  // namespace engine::physics_detail
