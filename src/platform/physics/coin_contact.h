#pragma once

// The contact geometry of coins: a flat cylinder against a plane, a box or another coin, in one
// pass and with the whole contact at once (up to four points for a face lying on a face, the
// two ends of a rim lying along a face or a side, the exact lowest rim point of a tilted coin,
// the point where a rim crosses another coin's rim). Poses these rules do not cover (a coin
// tipped over a box edge, rims that meet where no rule can tell the least penetration) answer
// Uncovered, and the caller runs the general convex test instead.

#include <LinearMath/btTransform.h>

namespace engine::physics_detail {

// A coin in the world: a cylinder of `radius` and `halfHeight` about `axis` through `centre`.
// `side` is a direction across the coin fixed to its body (its local x axis), which anchors
// the points of a face contact so that they stay the same from step to step.
struct CoinShape {
  btVector3 centre, axis, side;
  btScalar radius = 0, halfHeight = 0;

  // A cylinder standing on the local y axis of `pose`.
  static CoinShape At(const btTransform& pose, btScalar radius, btScalar halfHeight);
  // How far the coin reaches from its centre along the unit direction `u`.
  btScalar Extent(const btVector3& u) const;
};

// The contact of a coin (the first body) with another body (the second): one normal from the
// second body towards the coin, and for each point the point on the second body's surface and
// the distance along the normal to the coin's surface (negative: the two overlap).
struct CoinContact {
  static constexpr int kMaxPoints = 4;
  btVector3 normal{0, 1, 0};
  btVector3 onSecond[kMaxPoints];
  btScalar distance[kMaxPoints] = {};
  int count = 0;
};

enum class CoinTest {
  Apart,      // farther apart than the threshold: no contact points
  Touching,   // the contact is in the CoinContact (count >= 1)
  Uncovered,  // a pose these rules do not handle: use the general convex test
};

// Points closer than `threshold` (the contact breaking distance) are reported.
// The plane is the set of points x with normal . x = offset; the coin is on the side the unit
// normal points to (a coin behind it is reported as deep inside).
CoinTest CoinAgainstPlane(const CoinShape& coin, const btVector3& normal, btScalar offset,
                          btScalar threshold, CoinContact& out);
CoinTest CoinAgainstBox(const CoinShape& coin, const btTransform& box, const btVector3& halfExtents,
                        btScalar threshold, CoinContact& out);
CoinTest CoinAgainstCoin(const CoinShape& first, const CoinShape& second, btScalar threshold,
                         CoinContact& out);

}  // namespace engine::physics_detail
