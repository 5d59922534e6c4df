// The coin contact tests against Bullet's general convex test (GJK with EPA for overlaps) on
// random poses: the normal, the depth and, for a rim touching a face, the point itself must
// agree, every point must lie on both surfaces, and the share of poses the coin rules cover
// must stay high where they are meant to cover.

#include "platform/physics/coin_contact.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>

namespace engine::physics_detail {
namespace {

constexpr btScalar kRadius = 0.35f, kHalf = 0.05f, kThreshold = 0.02f;
// The general test runs on shapes with a margin this small, so that their edges are sharp.
constexpr btScalar kMargin = 0.0001f;

struct General {
  btVector3 normal, onSecond;
  btScalar distance = BT_LARGE_FLOAT;
};

struct Collect : btDiscreteCollisionDetectorInterface::Result {
  General g;
  bool found = false;
  void setShapeIdentifiersA(int, int) override {}
  void setShapeIdentifiersB(int, int) override {}
  void addContactPoint(const btVector3& n, const btVector3& p, btScalar d) override {
    if (!found || d < g.distance) g = {n, p, d};
    found = true;
  }
};

General RunGeneral(const btConvexShape& a, const btTransform& ta, const btConvexShape& b,
                   const btTransform& tb) {
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  btGjkPairDetector gjk(&a, &b, &simplex, &epa);
  btGjkPairDetector::ClosestPointInput input;
  input.m_transformA = ta;
  input.m_transformB = tb;
  input.m_maximumDistanceSquared = 1e6f;
  Collect out;
  gjk.getClosestPoints(input, out, nullptr);
  return out.g;
}

// Distance of p from the surface of a coin (negative inside).
btScalar CoinSurface(const CoinShape& c, const btVector3& p) {
  const btVector3 r = p - c.centre;
  const btScalar z = r.dot(c.axis);
  const btScalar rho = (r - c.axis * z).length();
  const btScalar dz = std::fabs(z) - c.halfHeight, dr = rho - c.radius;
  if (dz > 0 && dr > 0) return std::sqrt(dz * dz + dr * dr);
  return std::max(dz, dr);
}

btScalar BoxSurface(const btTransform& box, const btVector3& half, const btVector3& p) {
  const btVector3 l = box.invXform(p);
  btScalar outside = 0, inside = -BT_LARGE_FLOAT;
  for (int k = 0; k < 3; ++k) {
    const btScalar d = std::fabs(l[k]) - half[k];
    if (d > 0) outside += d * d;
    inside = std::max(inside, d);
  }
  return outside > 0 ? std::sqrt(outside) : inside;
}

class PoseMaker {
 public:
  explicit PoseMaker(unsigned seed) : rng_(seed) {}
  btScalar Uniform(btScalar lo, btScalar hi) {
    return std::uniform_real_distribution<btScalar>(lo, hi)(rng_);
  }
  // A rotation that tilts the y axis by `tilt` radians towards a random direction, after a
  // random spin about y.
  btQuaternion Tilted(btScalar tilt) {
    const btScalar spin = Uniform(0, SIMD_2_PI), towards = Uniform(0, SIMD_2_PI);
    const btVector3 axis(std::cos(towards), 0, std::sin(towards));
    return btQuaternion(axis, tilt) * btQuaternion(btVector3(0, 1, 0), spin);
  }

 private:
  std::mt19937 rng_;
};

// The separation of two convex shapes along the unit n (from the second towards the first),
// from their own support points. Its largest value over all directions is the distance of two
// shapes apart, and minus the depth of two that overlap (the normal of least penetration).
btScalar SeparationAlong(const btConvexShape& first, const btTransform& firstPose,
                         const btConvexShape& second, const btTransform& secondPose,
                         const btVector3& n) {
  const btVector3 low =
      firstPose(first.localGetSupportingVertex(firstPose.getBasis().transpose() * -n));
  const btVector3 high =
      secondPose(second.localGetSupportingVertex(secondPose.getBasis().transpose() * n));
  return n.dot(low - high);
}

// The largest separation over the directions, climbing from each of `starts` with steps that
// halve down to a thousandth of a degree.
btScalar BestSeparation(const btConvexShape& first, const btTransform& firstPose,
                        const btConvexShape& second, const btTransform& secondPose,
                        std::initializer_list<btVector3> starts) {
  btScalar best = -BT_LARGE_FLOAT;
  for (btVector3 n : starts) {
    n.normalize();
    btScalar here = SeparationAlong(first, firstPose, second, secondPose, n);
    for (btScalar step = 0.05f; step > 2e-5f;) {
      btVector3 p, q;
      btPlaneSpace1(n, p, q);
      bool moved = false;
      for (const btVector3& dir : {p, -p, q, -q}) {
        const btVector3 m = (n + dir * step).normalized();
        const btScalar s = SeparationAlong(first, firstPose, second, secondPose, m);
        if (s > here) {
          here = s;
          n = m;
          moved = true;
          break;
        }
      }
      if (!moved) step *= 0.5f;
    }
    best = std::max(best, here);
  }
  return best;
}

struct Tally {
  int tried = 0, covered = 0, agreed = 0;
  std::string firstFailure;
};

// Checks one contact against the general result; empty when they agree. Overlapping (the
// general test's penetration depth, which is exact): the same normal within `degrees` (where
// the general test's own normal is sound, away from a zero depth), the same depth, and a lone
// point (a rim on a face) is the first coin's own support point along the normal. Apart, the
// general test's distance is only good to a few millimetres on curved shapes (it stops early,
// and only ever too far), so there the depth need only be near it. Always: every point lies on
// both surfaces.
constexpr btScalar kTouch = 0.0f;

std::string Compare(const CoinContact& ours, const General& general, double degrees,
                    const btConvexShape& coin, const btTransform& firstPose,
                    const btConvexShape& second, const btTransform& secondPose, bool exact,
                    const std::function<btScalar(const btVector3&)>& firstSurface,
                    const std::function<btScalar(const btVector3&)>& secondSurface) {
  char buf[256];
  const bool touching = general.distance <= kTouch;
  if (!exact && touching && general.distance <= -1e-3f &&
      ours.normal.dot(general.normal) < std::cos(degrees * SIMD_RADS_PER_DEG)) {
    std::snprintf(buf, sizeof buf, "normal (%.3f %.3f %.3f) against (%.3f %.3f %.3f)",
                  ours.normal.x(), ours.normal.y(), ours.normal.z(), general.normal.x(),
                  general.normal.y(), general.normal.z());
    return buf;
  }
  btScalar deepest = BT_LARGE_FLOAT;
  int at = 0;
  for (int i = 0; i < ours.count; ++i) {
    if (ours.distance[i] < deepest) {
      deepest = ours.distance[i];
      at = i;
    }
    const btVector3 onFirst = ours.onSecond[i] + ours.normal * ours.distance[i];
    const btScalar s2 = secondSurface(ours.onSecond[i]), s1 = firstSurface(onFirst);
    if (std::fabs(s1) > 1e-3f || std::fabs(s2) > 1e-3f) {
      std::snprintf(buf, sizeof buf, "point %d off the surfaces by %.4f and %.4f", i, s1, s2);
      return buf;
    }
  }
  if (exact) {
    // Against the best separating direction itself: the contact's normal separates the shapes
    // by the contact's depth, and as well as any direction does (the general test's included)
    // to within the depth tolerance above.
    const btScalar along = SeparationAlong(coin, firstPose, second, secondPose, ours.normal);
    const btVector3 firstAxis = firstPose.getBasis().getColumn(1);
    const btVector3 secondAxis = secondPose.getBasis().getColumn(1);
    const btScalar best =
        BestSeparation(coin, firstPose, second, secondPose,
                       {ours.normal, general.normal, firstAxis, -firstAxis, secondAxis, -secondAxis,
                        firstPose.getOrigin() - secondPose.getOrigin()});
    if (std::fabs(along - deepest) > 1e-3f || along < best - 2e-3f) {
      std::snprintf(buf, sizeof buf,
                    "depth %.4f, separation along the normal %.4f, best separation %.4f, general "
                    "test %.4f along (%.3f %.3f %.3f)",
                    deepest, along, best, general.distance, general.normal.x(), general.normal.y(),
                    general.normal.z());
      return buf;
    }
  } else if (std::fabs(deepest - general.distance) > (touching ? 2e-3f : 5e-3f)) {
    std::snprintf(buf, sizeof buf, "depth %.4f against %.4f", deepest, general.distance);
    return buf;
  }
  const btVector3 axis = firstPose.getBasis().getColumn(1);
  // (A face tilted less than 10 degrees touches with its anchored rim points instead. Where
  // the first coin touches with its round side, its support along the normal is a whole line
  // and the point is the second body's support point instead: the rim that touches the side.)
  if (touching && ours.count == 1 && std::fabs(axis.dot(ours.normal)) < std::cos(0.1745f)) {
    const btVector3 support =
        firstPose(coin.localGetSupportingVertex(firstPose.getBasis().transpose() * -ours.normal));
    const btVector3 onFirst = ours.onSecond[at] + ours.normal * ours.distance[at];
    const btVector3 secondSupport = secondPose(
        second.localGetSupportingVertex(secondPose.getBasis().transpose() * ours.normal));
    if ((support - onFirst).length() > 2e-3f &&
        (secondSupport - ours.onSecond[at]).length() > 2e-3f) {
      std::snprintf(
          buf, sizeof buf,
          "rim point %.4f away from the support point (%.4f %.4f %.4f) vs (%.4f %.4f %.4f)",
          (support - onFirst).length(), support.x(), support.y(), support.z(), onFirst.x(),
          onFirst.y(), onFirst.z());
      return buf;
    }
  }
  return {};
}

struct Case {
  const char* name;
  double minCovered;  // share of the poses in contact the coin rules must handle
  // Between two faces tilted against each other either face's normal is a direction of least
  // depth to within the depth tolerance, so the normals may differ by up to that tilt.
  double degrees;
  // Makes a pose: the first coin's pose and the second body (a coin, or a box with `half`).
  std::function<void(PoseMaker&, btTransform& first, btTransform& second, btVector3& half)> make;
  bool box = false;
  // Judged against the best separating direction found by climbing the shapes' separation
  // (SeparationAlong) rather than against the general test's own figures, which stop short by
  // up to several millimetres for two rims (curved both ways), apart or overlapping.
  bool exactReference = false;
};

TEST(CoinContactTest, AgreesWithTheGeneralConvexTestOnRandomPoses) {
  btCylinderShape coinShape(btVector3(kRadius, kHalf, kRadius));
  coinShape.setMargin(kMargin);
  const Case cases[] = {
      {"flat on flat, overlapping faces", 0.95, 13,
       [](PoseMaker& m, btTransform& a, btTransform& b, btVector3&) {
         b = btTransform(m.Tilted(m.Uniform(0, 0.1f)), btVector3(0, 0, 0));
         const btQuaternion qa = m.Tilted(m.Uniform(0, 0.12f));
         const btScalar off = m.Uniform(0, 0.6f), dir = m.Uniform(0, SIMD_2_PI);
         const btVector3 axis = b.getBasis().getColumn(1);
         btVector3 across = btVector3(std::cos(dir), 0, std::sin(dir));
         across = (across - axis * axis.dot(across)).normalized();
         a = btTransform(qa, btVector3(0, 0, 0));
         const CoinShape ca = CoinShape::At(a, kRadius, kHalf);
         const btScalar up = kHalf + ca.Extent(axis) + m.Uniform(-0.01f, 0.015f);
         a.setOrigin(axis * up + across * off);
       }},
      {"rim on a face", 0.9, 3,
       [](PoseMaker& m, btTransform& a, btTransform& b, btVector3&) {
         b = btTransform(m.Tilted(m.Uniform(0, 0.2f)), btVector3(0, 0, 0));
         const btVector3 axis = b.getBasis().getColumn(1);
         a = btTransform(m.Tilted(m.Uniform(0.3f, 1.4f)), btVector3(0, 0, 0));
         const CoinShape ca = CoinShape::At(a, kRadius, kHalf);
         // The lowest rim point lands at a random place inside the face.
         const btVector3 down = (ca.axis * ca.axis.dot(-axis) + axis).normalized();
         const btScalar s = ca.axis.dot(axis) > 0 ? -1 : 1;
         const btVector3 low = ca.axis * (kHalf * s) - down * kRadius;
         const btScalar r = m.Uniform(0, 0.3f), dir = m.Uniform(0, SIMD_2_PI);
         btVector3 spot = btVector3(std::cos(dir), 0, std::sin(dir));
         spot = (spot - axis * axis.dot(spot)).normalized() * r;
         const btVector3 target = axis * (kHalf + m.Uniform(-0.01f, 0.015f)) + spot;
         a.setOrigin(target - low);
       }},
      {"side by side", 0.95, 4,
       [](PoseMaker& m, btTransform& a, btTransform& b, btVector3&) {
         const btQuaternion q = m.Tilted(m.Uniform(0, 0.3f));
         b = btTransform(q, btVector3(0, 0, 0));
         const btScalar dir = m.Uniform(0, SIMD_2_PI);
         const btQuaternion lean(btVector3(std::cos(dir), 0, std::sin(dir)), m.Uniform(0, 0.015f));
         a = btTransform(lean * q, btVector3(0, 0, 0));
         const btVector3 axis = b.getBasis().getColumn(1);
         const btScalar to = m.Uniform(0, SIMD_2_PI);
         btVector3 across = btVector3(std::cos(to), 0, std::sin(to));
         across = (across - axis * axis.dot(across)).normalized();
         a.setOrigin(across * (2 * kRadius + m.Uniform(-0.01f, 0.015f)) +
                     axis * m.Uniform(-0.06f, 0.06f));
       }},
      {"rim across a rim", 0.75, 3,
       [](PoseMaker& m, btTransform& a, btTransform& b, btVector3&) {
         // A point on a rim of b, a normal in the corner of b's edge there, and a coin a
         // whose rim runs across that normal with its own edge's corner facing back along it.
         b = btTransform(m.Tilted(m.Uniform(0, 1.5707f)), btVector3(0, 0, 0));
         const btMatrix3x3& bb = b.getBasis();
         const btScalar sb = m.Uniform(0, 1) < 0.5f ? -1 : 1;
         const btScalar at = m.Uniform(0, SIMD_2_PI);
         const btVector3 ub = bb.getColumn(0) * std::cos(at) + bb.getColumn(2) * std::sin(at);
         const btVector3 pb = bb.getColumn(1) * (kHalf * sb) + ub * kRadius;
         const btScalar phi = m.Uniform(0.15f, 1.42f);
         const btVector3 n = ub * std::cos(phi) + bb.getColumn(1) * (sb * std::sin(phi));
         btVector3 p, q;
         btPlaneSpace1(n, p, q);
         const btScalar turn = m.Uniform(0, SIMD_2_PI);
         const btVector3 ta = p * std::cos(turn) + q * std::sin(turn);
         const btVector3 e2 = ta.cross(-n);
         const btScalar psi = m.Uniform(0.15f, 1.42f);
         const btVector3 ua = -n * std::cos(psi) + e2 * std::sin(psi);
         const btVector3 face = -n * std::sin(psi) - e2 * std::cos(psi);
         const btVector3 y = face * (m.Uniform(0, 1) < 0.5f ? -1 : 1);
         const btScalar spin = m.Uniform(0, SIMD_2_PI);
         const btVector3 x = ua * std::cos(spin) + ta * std::sin(spin), z = x.cross(y);
         const btVector3 pa = pb + n * m.Uniform(-0.01f, 0.015f);
         a = btTransform(btMatrix3x3(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z()),
                         pa - ua * kRadius - face * kHalf);
       },
       false, true},
      {"on a box face", 0.95, 3,
       [](PoseMaker& m, btTransform& a, btTransform& b, btVector3& half) {
         half = btVector3(2.0f, 0.5f, 1.5f);
         b = btTransform(m.Tilted(m.Uniform(0, 0.3f)), btVector3(0, -0.5f, 0));
         a = btTransform(m.Tilted(m.Uniform(0, 1.5707f)), btVector3(0, 0, 0));
         const btVector3 up = b.getBasis().getColumn(1);
         const CoinShape ca = CoinShape::At(a, kRadius, kHalf);
         const btVector3 x = b.getBasis().getColumn(0), z = b.getBasis().getColumn(2);
         a.setOrigin(b.getOrigin() + up * (half.y() + ca.Extent(up) + m.Uniform(-0.01f, 0.015f)) +
                     x * m.Uniform(-1.4f, 1.4f) + z * m.Uniform(-1.0f, 1.0f));
       },
       true},
      {"against a wall", 0.95, 3,
       [](PoseMaker& m, btTransform& a, btTransform& b, btVector3& half) {
         half = btVector3(0.25f, 1.0f, 4.0f);
         b = btTransform::getIdentity();
         a = btTransform(m.Tilted(m.Uniform(0, 1.5707f)), btVector3(0, 0, 0));
         const CoinShape ca = CoinShape::At(a, kRadius, kHalf);
         a.setOrigin(btVector3(half.x() + ca.Extent(btVector3(1, 0, 0)) + m.Uniform(-0.01f, 0.015f),
                               m.Uniform(-0.5f, 0.5f), m.Uniform(-3.0f, 3.0f)));
       },
       true},
  };
  for (const Case& c : cases) {
    PoseMaker maker(12345);
    Tally tally;
    for (int i = 0; i < 2000; ++i) {
      btTransform a, b;
      btVector3 half(1, 1, 1);
      c.make(maker, a, b, half);
      btBoxShape boxShape(half);
      boxShape.setMargin(kMargin);
      const btConvexShape& second = c.box ? static_cast<const btConvexShape&>(boxShape) : coinShape;
      const General general = RunGeneral(coinShape, a, second, b);
      if (general.distance > kThreshold - 1e-3f) continue;  // not a contact
      ++tally.tried;
      const CoinShape first = CoinShape::At(a, kRadius, kHalf);
      CoinContact ours;
      CoinTest test;
      std::function<btScalar(const btVector3&)> secondSurface;
      if (c.box) {
        test = CoinAgainstBox(first, b, half, kThreshold, ours);
        secondSurface = [&](const btVector3& p) { return BoxSurface(b, half, p); };
      } else {
        const CoinShape sc = CoinShape::At(b, kRadius, kHalf);
        test = CoinAgainstCoin(first, sc, kThreshold, ours);
        secondSurface = [sc](const btVector3& p) { return CoinSurface(sc, p); };
      }
      if (test == CoinTest::Uncovered) continue;
      ++tally.covered;
      if (test == CoinTest::Apart && general.distance > kTouch) {
        ++tally.agreed;
        continue;
      }
      const std::string failure =
          test == CoinTest::Apart
              ? "reported apart at a distance of " + std::to_string(general.distance)
              : Compare(
                    ours, general, c.degrees, coinShape, a, second, b, c.exactReference,
                    [&](const btVector3& p) { return CoinSurface(first, p); }, secondSurface);
      if (failure.empty()) {
        ++tally.agreed;
      } else if (tally.firstFailure.empty()) {
        tally.firstFailure = "pose " + std::to_string(i) + ": " + failure;
      }
    }
    ASSERT_GT(tally.tried, 500) << c.name;
    EXPECT_GE(tally.covered, c.minCovered * tally.tried) << c.name;
    EXPECT_EQ(tally.agreed, tally.covered) << c.name << ": " << tally.firstFailure;
  }
}

TEST(CoinContactTest, AFlatCoinRestsOnFourPointsAndAnEdgeOnCoinOnTwo) {
  const btVector3 up(0, 1, 0);
  struct Pose {
    const char* name;
    btQuaternion rotation;
    btVector3 centre;
    int points;
    btScalar depth;
  };
  const Pose poses[] = {
      {"flat", btQuaternion::getIdentity(), btVector3(0.3f, 0.045f, -0.2f), 4, -0.005f},
      {"on its rim", btQuaternion(btVector3(1, 0, 0), SIMD_HALF_PI), btVector3(0, 0.349f, 0), 2,
       -0.001f},
      {"tilted", btQuaternion(btVector3(0, 0, 1), 0.5f),
       btVector3(0, kRadius * std::sin(0.5f) + kHalf * std::cos(0.5f) + 0.01f, 0), 1, 0.01f},
      {"above the threshold", btQuaternion::getIdentity(), btVector3(0, 0.08f, 0), 0, 0},
  };
  for (const Pose& p : poses) {
    const CoinShape coin = CoinShape::At(btTransform(p.rotation, p.centre), kRadius, kHalf);
    CoinContact out;
    const CoinTest t = CoinAgainstPlane(coin, up, 0, kThreshold, out);
    EXPECT_EQ(t, p.points == 0 ? CoinTest::Apart : CoinTest::Touching) << p.name;
    EXPECT_EQ(out.count, p.points) << p.name;
    for (int i = 0; i < out.count; ++i) {
      EXPECT_NEAR(out.distance[i], p.depth, 1e-4f) << p.name << " point " << i;
      EXPECT_NEAR(out.onSecond[i].y(), 0, 1e-5f) << p.name;
    }
  }
}

}  // namespace
}  // namespace engine::physics_detail
