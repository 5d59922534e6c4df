#include "platform/physics/coin_contact.h"

#include <algorithm>
#include <cmath>

namespace engine::physics_detail {

namespace {

// Axes closer than this (cos 10 degrees) count as parallel: a face lies on a face.
constexpr btScalar kParallel = btScalar(0.9848);
// A face tilted more than this (sin 10 degrees) against the plane touches with its exact
// lowest rim point; a flatter one with its anchored points, unless that point lies deeper.
constexpr btScalar kTilted = btScalar(0.1736);
// Where the best separating axis's rule does not hold, an axis that separates at most this
// much less may carry the contact instead (its depth is then that much too deep at most).
constexpr btScalar kSecondBest = btScalar(0.002);
// A tilt below this (sin 0.5 degrees) leaves a face flat: its anchored points stand for it.
constexpr btScalar kFlat = btScalar(0.0087);
// The lowest rim point of a nearly flat face joins its anchored points only when it lies
// deeper than them by more than this.
constexpr btScalar kDeeper = btScalar(0.001);
// Rounds for the normal of a rim against a round side, and how close (the cosine of about
// 0.06 degrees) two rounds' normals must come for it to count as settled.
constexpr int kSidePasses = 8;
constexpr btScalar kSettled = btScalar(1 - 5e-7);
// The share of a rim's line along a side below which it is a stub.
constexpr btScalar kStub = btScalar(0.1);

// Candidate points before the best four are chosen.
struct Candidates {
  static constexpr int kMax = 12;
  btVector3 onSecond[kMax];
  btScalar distance[kMax];
  int count = 0;

  void Add(const btVector3& p, btScalar d) {
    if (count < kMax) {
      onSecond[count] = p;
      distance[count] = d;
      ++count;
    }
  }
};

// The deepest point, then each time the point farthest from those already taken, so that four
// points span the contact.
CoinTest Choose(const Candidates& c, const btVector3& normal, btScalar threshold,
                CoinContact& out) {
  out.normal = normal;
  out.count = 0;
  bool taken[Candidates::kMax] = {};
  int deepest = -1;
  for (int i = 0; i < c.count; ++i) {
    if (c.distance[i] > threshold) continue;
    if (deepest < 0 || c.distance[i] < c.distance[deepest]) deepest = i;
  }
  if (deepest < 0) return CoinTest::Apart;
  taken[deepest] = true;
  out.onSecond[0] = c.onSecond[deepest];
  out.distance[0] = c.distance[deepest];
  out.count = 1;
  while (out.count < CoinContact::kMaxPoints) {
    int best = -1;
    btScalar bestGap = btScalar(1e-6);  // points on top of one another count once
    for (int i = 0; i < c.count; ++i) {
      if (taken[i] || c.distance[i] > threshold) continue;
      btScalar gap = BT_LARGE_FLOAT;
      for (int k = 0; k < out.count; ++k) {
        gap = std::min(gap, (c.onSecond[i] - out.onSecond[k]).length2());
      }
      if (gap > bestGap) {
        bestGap = gap;
        best = i;
      }
    }
    if (best < 0) break;
    taken[best] = true;
    out.onSecond[out.count] = c.onSecond[best];
    out.distance[out.count] = c.distance[best];
    ++out.count;
  }
  return CoinTest::Touching;
}

// A unit vector across `axis`: `preferred` without its part along the axis, or any other.
btVector3 Across(const btVector3& axis, const btVector3& preferred) {
  btVector3 t = preferred - axis * axis.dot(preferred);
  if (t.length2() > btScalar(1e-12)) return t.normalized();
  btVector3 p, q;
  btPlaneSpace1(axis, p, q);
  return p;
}

// The points of `coin` that reach farthest towards -n, each with its height over the plane
// n . x = offset: the four anchored points of the rim of the face turned towards the plane,
// the exact lowest point of that rim and the lowest point of the other face's rim (a coin on
// its edge touches along a line between those two).
void LowPoints(const CoinShape& coin, const btVector3& n, btScalar offset, Candidates& out,
               btVector3* lowest = nullptr) {
  const btScalar s = n.dot(coin.axis);
  const btScalar capSign = s > 0 ? btScalar(-1) : btScalar(1);
  const btVector3 face = coin.centre + coin.axis * (coin.halfHeight * capSign);
  const btVector3 back = coin.centre - coin.axis * (coin.halfHeight * capSign);
  const btVector3 down = coin.axis * s - n;  // -n across the axis
  const btScalar tilt = down.length();
  const btVector3 x = coin.side, z = coin.axis.cross(coin.side);
  const btVector3 anchored[4] = {face + x * coin.radius, face + z * coin.radius,
                                 face - x * coin.radius, face - z * coin.radius};
  btScalar deepest = BT_LARGE_FLOAT;
  for (const btVector3& p : anchored) deepest = std::min(deepest, n.dot(p) - offset);
  const int start = out.count;
  for (const btVector3& p : anchored) {
    const btScalar d = n.dot(p) - offset;
    out.Add(p - n * d, d);
  }
  btVector3 low = face;
  if (tilt > kFlat) {
    const btVector3 t = down / tilt;
    low = face + t * coin.radius;
    const btScalar d = n.dot(low) - offset;
    if (tilt > kTilted || d < deepest - kDeeper) out.Add(low - n * d, d);
    // A coin standing on its rim: the other end of the line it touches along.
    const btVector3 far = back + t * coin.radius;
    const btScalar df = n.dot(far) - offset;
    out.Add(far - n * df, df);
  } else if (lowest != nullptr) {
    low = out.onSecond[start] + n * out.distance[start];
  }
  if (lowest != nullptr) *lowest = low;
}

}  // namespace

CoinShape CoinShape::At(const btTransform& pose, btScalar radius, btScalar halfHeight) {
  CoinShape c;
  c.centre = pose.getOrigin();
  c.axis = pose.getBasis().getColumn(1);
  c.side = pose.getBasis().getColumn(0);
  c.radius = radius;
  c.halfHeight = halfHeight;
  return c;
}

btScalar CoinShape::Extent(const btVector3& u) const {
  const btScalar along = u.dot(axis);
  return halfHeight * std::fabs(along) +
         radius * std::sqrt(std::max(btScalar(0), btScalar(1) - along * along));
}

CoinTest CoinAgainstPlane(const CoinShape& coin, const btVector3& normal, btScalar offset,
                          btScalar threshold, CoinContact& out) {
  if (normal.dot(coin.centre) - offset - coin.Extent(normal) > threshold) return CoinTest::Apart;
  Candidates c;
  LowPoints(coin, normal, offset, c);
  return Choose(c, normal, threshold, out);
}

CoinTest CoinAgainstBox(const CoinShape& coin, const btTransform& box, const btVector3& half,
                        btScalar threshold, CoinContact& out) {
  const btMatrix3x3& basis = box.getBasis();
  const btVector3 rel = coin.centre - box.getOrigin();
  // The box's face axes and the coin's axis as separating axes; the face that separates best
  // carries the contact unless the coin's own face separates better (a face on a box edge).
  int face = -1;
  btScalar faceSep = -BT_LARGE_FLOAT, faceSign = 1;
  for (int k = 0; k < 3; ++k) {
    const btVector3 axis = basis.getColumn(k);
    const btScalar at = axis.dot(rel);
    const btScalar sep = std::fabs(at) - half[k] - coin.Extent(axis);
    if (sep > faceSep) {
      faceSep = sep;
      face = k;
      faceSign = at >= 0 ? btScalar(1) : btScalar(-1);
    }
  }
  if (faceSep > threshold) return CoinTest::Apart;
  btScalar boxAlongAxis = 0;
  for (int k = 0; k < 3; ++k)
    boxAlongAxis += half[k] * std::fabs(basis.getColumn(k).dot(coin.axis));
  const btScalar axisSep = std::fabs(coin.axis.dot(rel)) - coin.halfHeight - boxAlongAxis;
  if (axisSep > threshold) return CoinTest::Apart;
  if (axisSep > faceSep + btScalar(1e-3)) return CoinTest::Uncovered;

  const btVector3 n = basis.getColumn(face) * faceSign;
  const btScalar offset = n.dot(box.getOrigin()) + half[face];
  Candidates c;
  LowPoints(coin, n, offset, c);
  // Every point that touches must lie on the face; a coin over the face's edge is uncovered.
  Candidates onFace;
  for (int i = 0; i < c.count; ++i) {
    if (c.distance[i] > threshold) continue;
    const btVector3 local = c.onSecond[i] - box.getOrigin();
    for (int k = 0; k < 3; ++k) {
      if (k == face) continue;
      if (std::fabs(basis.getColumn(k).dot(local)) > half[k] + threshold) {
        return CoinTest::Uncovered;
      }
    }
    onFace.Add(c.onSecond[i], c.distance[i]);
  }
  if (onFace.count == 0) return CoinTest::Uncovered;
  return Choose(onFace, n, threshold, out);
}

namespace {

// `incident` lying on the face of `ref` that turns towards it. The points are found on the
// reference face; the normal points from `ref` towards `incident`.
CoinTest FaceOnFace(const CoinShape& ref, const CoinShape& incident, bool parallel, Candidates& c,
                    btVector3& n) {
  const btScalar side = ref.axis.dot(incident.centre - ref.centre) >= 0 ? 1 : -1;
  n = ref.axis * side;
  const btVector3 faceCentre = ref.centre + n * ref.halfHeight;
  const btScalar offset = n.dot(faceCentre);
  const btScalar rr = ref.radius * ref.radius;
  const auto inside = [&](const btVector3& p, btScalar slack) {
    const btVector3 r = p - faceCentre;
    return (r - n * n.dot(r)).length2() <= (ref.radius + slack) * (ref.radius + slack);
  };

  Candidates low;
  btVector3 lowest;
  LowPoints(incident, n, offset, low, &lowest);
  if (!parallel) {
    // A tilted coin touches with its rim: its lowest point must land on the face.
    if (!inside(lowest, 0)) return CoinTest::Uncovered;
    for (int i = 0; i < low.count; ++i) {
      if (inside(low.onSecond[i], 0)) c.Add(low.onSecond[i], low.distance[i]);
    }
    return CoinTest::Touching;
  }

  // Two faces one on the other: the points of the region the two discs share, with the
  // distance from the reference face to the incident face above each.
  const btScalar sign = incident.axis.dot(n) > 0 ? btScalar(-1) : btScalar(1);
  const btVector3 incFace = incident.centre + incident.axis * (incident.halfHeight * sign);
  const btScalar cosine = incident.axis.dot(n);
  // The point of the incident face over x, pulled back onto its rim where the face's outline
  // (an ellipse seen along n) falls short of the circle, and its foot on the reference face.
  const auto addOver = [&](btVector3 x) {
    btVector3 q, foot;
    btScalar d = 0;
    for (int pass = 0; pass < 3; ++pass) {
      q = x + n * ((incFace - x).dot(incident.axis) / cosine);
      const btVector3 r = q - incFace;
      const btScalar len2 = r.length2();
      if (len2 > incident.radius * incident.radius) {
        q = incFace + r * (incident.radius / std::sqrt(len2));
      }
      d = n.dot(q) - offset;
      foot = q - n * d;
      const btVector3 across = foot - faceCentre;
      const btScalar f2 = across.length2();
      if (f2 <= rr) break;
      x = faceCentre + across * (ref.radius / std::sqrt(f2));
    }
    // (A point the rounds leave beyond the reference face's rim is no point of the contact.)
    if (inside(foot, btScalar(1e-4))) c.Add(foot, d);
  };
  const btVector3 projected = incFace - n * (n.dot(incFace) - offset);
  btVector3 w = projected - faceCentre;
  const btScalar dist = w.length();
  const btScalar ri = incident.radius;
  if (dist + ri <= ref.radius) {
    // The incident disc lies inside the reference disc: its own rim points.
    for (int i = 0; i < low.count; ++i) {
      if (inside(low.onSecond[i], 0)) c.Add(low.onSecond[i], low.distance[i]);
    }
    return CoinTest::Touching;
  }
  if (dist + ref.radius <= ri) {
    // The reference disc lies inside the incident one: the reference face's anchored points.
    const btVector3 x = ref.side, z = ref.axis.cross(ref.side);
    const btVector3 pts[4] = {faceCentre + x * ref.radius, faceCentre + z * ref.radius,
                              faceCentre - x * ref.radius, faceCentre - z * ref.radius};
    for (const btVector3& p : pts) addOver(p);
    return CoinTest::Touching;
  }
  if (dist >= ref.radius + ri) return CoinTest::Uncovered;  // rim beside rim
  w /= dist;
  const btVector3 v = n.cross(w);
  // The lens: where the two rims cross, and the rim of each disc nearest the other's centre.
  const btScalar along = (dist * dist + rr - ri * ri) / (2 * dist);
  const btScalar across = std::sqrt(std::max(btScalar(0), rr - along * along));
  const btVector3 pts[4] = {faceCentre + w * along + v * across,
                            faceCentre + w * along - v * across, faceCentre + w * ref.radius,
                            projected - w * ri};
  for (const btVector3& p : pts) addOver(p);
  // The incident face's own rim points where they lie over the reference face.
  for (int i = 0; i < low.count; ++i) {
    if (inside(low.onSecond[i], 0)) c.Add(low.onSecond[i], low.distance[i]);
  }
  return CoinTest::Touching;
}

}  // namespace

namespace {

// The rim of `rim` against the round side of `side`: the normal runs from the side's axis
// towards the rim's deepest point, and a rim lying along the side touches along a line, cut
// to the side's height. Uncovered when the deepest point is beyond the side's height (a rim
// against a rim). `cut`: the rim's line was cut to the side's height; `bound`: the coins'
// separation along the last normal tried.
CoinTest RimOnSide(const CoinShape& side, const CoinShape& rim, Candidates& c, btVector3& n,
                   bool& cut, btScalar& bound) {
  const btVector3 d = rim.centre - side.centre;
  btVector3 radial = d - side.axis * side.axis.dot(d);
  if (radial.length2() < btScalar(1e-12)) return CoinTest::Uncovered;
  n = radial.normalized();
  btVector3 p0, p1;
  int deep = 0;
  // The deepest rim point and the normal at the side under it settle in a few rounds.
  bool settled = false;
  for (int pass = 0; pass < kSidePasses && !settled; ++pass) {
    const btVector3 t = Across(rim.axis, -n);
    p0 = rim.centre - rim.axis * rim.halfHeight + t * rim.radius;
    p1 = rim.centre + rim.axis * rim.halfHeight + t * rim.radius;
    deep = n.dot(p0) <= n.dot(p1) ? 0 : 1;
    const btVector3 rel = (deep == 0 ? p0 : p1) - side.centre;
    radial = rel - side.axis * side.axis.dot(rel);
    if (radial.length2() < btScalar(1e-12)) return CoinTest::Uncovered;
    const btVector3 next = radial.normalized();
    settled = next.dot(n) >= kSettled;
    if (!settled) n = next;
  }
  // The coins' separation along the normal found, whether or not the rule holds.
  bound = n.dot(rim.centre - side.centre) - rim.Extent(n) - side.radius;
  const btScalar z0 = (p0 - side.centre).dot(side.axis), z1 = (p1 - side.centre).dot(side.axis);
  btScalar lo = 0, hi = 1;
  if (std::fabs(z1 - z0) > btScalar(1e-9)) {
    btScalar l0 = (-side.halfHeight - z0) / (z1 - z0), l1 = (side.halfHeight - z0) / (z1 - z0);
    if (l0 > l1) std::swap(l0, l1);
    lo = std::max(lo, l0);
    hi = std::min(hi, l1);
  } else if (std::fabs(z0) > side.halfHeight) {
    hi = -1;
  }
  if (lo > hi) return CoinTest::Uncovered;
  cut = lo > 0 || hi < 1;
  // A rim line cut to a stub by the side's height, with the normal not settled, is a rim
  // meeting the side's rim.
  if (!settled && hi - lo < kStub) return CoinTest::Uncovered;
  const btScalar offset = n.dot(side.centre) + side.radius;
  const btScalar d0 = n.dot(p0) - offset, d1 = n.dot(p1) - offset;
  // The deepest end must lie along the side, unless the rim lies level with it along a line
  // (a single point at the side's edge is a rim meeting the side's rim).
  const btScalar deepAt = static_cast<btScalar>(deep);
  const int ends = hi - lo > btScalar(1e-3) ? 2 : 1;
  if ((deepAt < lo || deepAt > hi) && (std::fabs(d0 - d1) > kDeeper || ends == 1)) {
    return CoinTest::Uncovered;
  }
  btScalar dist[2];
  btVector3 at[2];
  btScalar deepest = BT_LARGE_FLOAT;
  for (int i = 0; i < ends; ++i) {
    const btScalar l = ends == 2 ? (i == 0 ? lo : hi) : btScalar(0.5) * (lo + hi);
    at[i] = p0 + (p1 - p0) * l;
    dist[i] = n.dot(at[i]) - offset;
    deepest = std::min(deepest, dist[i]);
  }
  // The deepest point must be where the coins reach deepest along the normal (where the rounds
  // have not settled on a rim lying along the side, the rim meets the side's own rim instead).
  const btScalar along = n.dot(rim.centre - side.centre) - rim.Extent(n) - side.radius;
  if (deepest > along + kDeeper) return CoinTest::Uncovered;
  for (int i = 0; i < ends; ++i) c.Add(at[i] - n * dist[i], dist[i]);
  return CoinTest::Touching;
}

}  // namespace

namespace {

// Rounds of the search for the points where two rims' distance stands still: back and forth
// between the rims, then Newton's method.
constexpr int kRimApproach = 4, kRimRounds = 10;
// The largest turn (radians, about) of a rim's point in one Newton round.
constexpr btScalar kRimTurn = btScalar(0.5);
// How far the points found may miss such a pair (across the normal, or against the coins'
// separation along it) and still count as it.
constexpr btScalar kRimResidual = btScalar(1e-4);
// The turn (radians) of the normal around a rim contact that must not separate the coins better.
constexpr btScalar kProbe = btScalar(0.03);
// The cosine between a coin's axis and the direction to the other coin below which both of
// its rims may meet the other's.
constexpr btScalar kEdgeOn = btScalar(0.2);
// How far a normal may lean out of the corner of an edge (the directions between its face and
// its side) and still be a normal of that edge.
constexpr btScalar kCorner = btScalar(1e-3);

// A rim (a circle of `radius` about `normal` through `centre`) with `face`, the direction its
// face looks out to (+-normal).
struct Rim {
  btVector3 centre, normal, face;
  btScalar radius;
  // The rim point nearest to x, with the unit direction from the centre towards it.
  btVector3 Nearest(const btVector3& x, btVector3& radial) const {
    radial = Across(normal, x - centre);
    return centre + radial * radius;
  }
};

Rim RimOf(const CoinShape& c, btScalar sign) {
  return {c.centre + c.axis * (c.halfHeight * sign), c.axis, c.axis * sign, c.radius};
}

// Whether the unit direction n lies in the corner of an edge: between its face direction and
// its side direction `radial`, and across the edge's tangent.
bool InCorner(const btVector3& n, const btVector3& face, const btVector3& radial) {
  return n.dot(face) >= -kCorner && n.dot(radial) >= -kCorner;
}

// A rim crossing a rim: for each pair of rims of the two coins, the pair of points where the
// distance between the rims stands still (the two rims' nearest points, which for rims that
// pass through each other are where one passes the other), with the direction between them,
// which stands across both rims. It is the contact's normal where it lies in the corner of
// both edges (each coin's support point along it is that rim point). Of the pairs that hold,
// the one that separates the coins the least far: the normal from b towards a, the point on
// b's rim and the separation along the normal. False when no pair of rims holds.
bool RimOnRim(const CoinShape& a, const CoinShape& b, btVector3& n, btVector3& onB, btScalar& sep) {
  bool found = false;
  // Relative to b's centre, so that the rounds work with small numbers.
  CoinShape la = a, lb = b;
  la.centre = a.centre - b.centre;
  lb.centre = btVector3(0, 0, 0);
  int held = 0;
  // A rim whose face looks away from the other coin is not the one that meets it, unless the
  // coin stands nearly edge-on to the other.
  const btVector3 towards = -la.centre.normalized();
  const btScalar ca = a.axis.dot(towards), cb = -b.axis.dot(towards);
  for (int run = 0; run < 8; ++run) {
    const int pair = run / 2;
    const btScalar sa = (pair & 1) != 0 ? btScalar(1) : btScalar(-1);
    const btScalar sb = (pair & 2) != 0 ? btScalar(1) : btScalar(-1);
    if (ca * sa < -kEdgeOn || cb * sb < -kEdgeOn) continue;
    // A pair of rims whose first start held needs no second one.
    if (run % 2 == 1 && (held & (1 << pair)) != 0) continue;
    const Rim ra = RimOf(la, sa);
    const Rim rb = RimOf(lb, sb);
    // Start on a's rim nearest b's rim centre, or on b's rim nearest a's rim centre (the rims
    // may stand still at more than one pair of points), then go back and forth between them.
    btVector3 ua, ub;
    btVector3 pa, pb;
    if (run % 2 == 0) {
      pa = ra.Nearest(rb.centre, ua);
    } else {
      pa = ra.Nearest(rb.Nearest(ra.centre, ub), ua);
    }
    pb = rb.Nearest(pa, ub);
    // A few rounds back and forth between the rims lead towards their nearest points, then
    // Newton's method on the two rims' angles for a point where the distance stands still
    // (a nearest pair, or where one rim passes the other); each step turns each rim's point
    // by about the angle it asks for.
    for (int round = 0; round < kRimApproach; ++round) {
      pa = ra.Nearest(pb, ua);
      pb = rb.Nearest(pa, ub);
    }
    for (int round = 0; round < kRimRounds; ++round) {
      const btVector3 ta = ra.normal.cross(ua), tb = rb.normal.cross(ub);
      const btVector3 g = pa - pb;
      const btScalar ga = ra.radius * g.dot(ta), gb = -rb.radius * g.dot(tb);
      const btScalar haa = ra.radius * (ra.radius - g.dot(ua));
      const btScalar hbb = rb.radius * (rb.radius + g.dot(ub));
      const btScalar hab = -ra.radius * rb.radius * ta.dot(tb);
      const btScalar det = haa * hbb - hab * hab;
      if (std::fabs(det) < btScalar(1e-12)) break;
      btScalar da = -(hbb * ga - hab * gb) / det, db = -(haa * gb - hab * ga) / det;
      const btScalar big = std::max(std::fabs(da), std::fabs(db));
      if (big > kRimTurn) {
        da *= kRimTurn / big;
        db *= kRimTurn / big;
      }
      ua = (ua + ta * da).normalized();
      ub = (ub + tb * db).normalized();
      pa = ra.centre + ua * ra.radius;
      pb = rb.centre + ub * rb.radius;
      if (big < btScalar(1e-6)) break;
    }
    const btVector3 ta = ra.normal.cross(ua), tb = rb.normal.cross(ub);
    btVector3 m = ta.cross(tb);
    const btVector3 gap = pa - pb;
    if (m.length2() > btScalar(0.01)) {
      m.normalize();
    } else if (gap.length2() > btScalar(1e-8)) {
      m = gap.normalized();  // rims side by side in parallel planes
    } else {
      continue;
    }
    // Out of b's edge, into a's.
    if (m.dot(rb.face + ub) < 0) m = -m;
    if (!InCorner(m, rb.face, ub) || !InCorner(-m, ra.face, ua)) continue;
    // The two points must stand along the normal from each other.
    if ((gap - m * m.dot(gap)).length() > kRimResidual) continue;
    // And be the coins' own support points along it.
    const btScalar s = m.dot(la.centre) - a.Extent(m) - b.Extent(m);
    if (std::fabs(s - m.dot(gap)) > kRimResidual) continue;
    // The normal of least penetration separates at least as well as the directions around it
    // (where the rims stand still at a saddle, a turn of the normal separates better).
    btVector3 p, q;
    btPlaneSpace1(m, p, q);
    bool peak = true;
    for (const btVector3& turn : {p, -p, q, -q}) {
      const btVector3 k = (m + turn * kProbe).normalized();
      peak = peak && k.dot(la.centre) - a.Extent(k) - b.Extent(k) <= s + kRimResidual;
    }
    if (!peak) continue;
    held |= 1 << pair;
    if (found && s <= sep) continue;
    found = true;
    sep = s;
    n = m;
    onB = b.centre + pb;
  }
  return found;
}

}  // namespace

CoinTest CoinAgainstCoin(const CoinShape& a, const CoinShape& b, btScalar threshold,
                         CoinContact& out) {
  const btVector3 d = a.centre - b.centre;
  const bool parallel = std::fabs(a.axis.dot(b.axis)) >= kParallel;
  // Separating axes: each coin's face normal and the direction from each coin's axis towards
  // the other coin (its round side).
  enum Kind { FaceA, FaceB, SideA, SideB };
  struct Axis {
    Kind kind;
    btScalar sep;
  };
  Axis axes[4] = {
      {FaceA, std::fabs(a.axis.dot(d)) - a.halfHeight - b.Extent(a.axis)},
      {FaceB, std::fabs(b.axis.dot(d)) - b.halfHeight - a.Extent(b.axis)},
      {SideA, -BT_LARGE_FLOAT},
      {SideB, -BT_LARGE_FLOAT},
  };
  const btVector3 ra = -d - a.axis * a.axis.dot(-d), rb = d - b.axis * b.axis.dot(d);
  if (ra.length2() > btScalar(1e-12)) {
    axes[2].sep = ra.length() - a.radius - b.Extent(ra.normalized());
  }
  if (rb.length2() > btScalar(1e-12)) {
    axes[3].sep = rb.length() - b.radius - a.Extent(rb.normalized());
  }
  std::sort(axes, axes + 4, [](const Axis& x, const Axis& y) { return x.sep > y.sep; });
  if (axes[0].sep > threshold) return CoinTest::Apart;

  // The best axis first; where its rule does not hold, a nearly as good one. `separates`: the
  // best separation found along any direction tried (the contact's normal separates at least
  // that well).
  btScalar separates = axes[0].sep;
  for (const Axis& axis : axes) {
    if (axis.sep < axes[0].sep - kSecondBest) break;
    Candidates c;
    btVector3 n;
    // Whether the points were found on a (the first coin) with the normal towards b.
    const bool onFirst = axis.kind == FaceA || axis.kind == SideA;
    CoinTest t = CoinTest::Uncovered;
    bool cut = false;  // a rim's line along a side cut to the side's height
    btScalar bound = -BT_LARGE_FLOAT;
    switch (axis.kind) {
      case FaceA:
        t = FaceOnFace(a, b, parallel, c, n);
        break;
      case FaceB:
        t = FaceOnFace(b, a, parallel, c, n);
        break;
      case SideA:
        t = RimOnSide(a, b, c, n, cut, bound);
        break;
      case SideB:
        t = RimOnSide(b, a, c, n, cut, bound);
        break;
    }
    separates = std::max(separates, bound);
    if (t != CoinTest::Touching) continue;
    // A point deeper than half a coin is a pose these rules misjudge; so is a face contact
    // whose deepest point lies well short of the separation along the face's normal (the
    // other coin reaches deepest beyond the face's rim: a rim crossing a rim).
    bool deep = false;
    btScalar deepest = BT_LARGE_FLOAT;
    for (int i = 0; i < c.count; ++i) {
      deep = deep || c.distance[i] < -a.halfHeight;
      deepest = std::min(deepest, c.distance[i]);
    }
    if (deep) continue;
    if ((axis.kind == FaceA || axis.kind == FaceB) && deepest > axis.sep + kSecondBest) continue;
    // A rim touching a round side at a single point at the side's edge may be meeting the
    // side's rim instead: whichever separates the coins the less far carries the contact.
    if ((axis.kind == SideA || axis.kind == SideB) && c.count == 1 && cut) {
      btVector3 rn, onB;
      btScalar sep = 0;
      if (RimOnRim(a, b, rn, onB, sep) && sep > deepest + kRimResidual) {
        Candidates rim;
        rim.Add(onB, sep);
        return Choose(rim, rn, threshold, out);
      }
    }
    if (!onFirst) return Choose(c, n, threshold, out);
    // Turn the points round, onto b with the normal towards a.
    Candidates flipped;
    for (int i = 0; i < c.count; ++i) flipped.Add(c.onSecond[i] + n * c.distance[i], c.distance[i]);
    return Choose(flipped, -n, threshold, out);
  }
  // No face or side carries the contact: a rim crossing a rim, when that separates clearly
  // better than every direction tried above (each separation is exact along its direction, so
  // the contact's normal separates at least as well as all of them; a rim contact that only
  // comes near one of them may be a peak of its own while the least penetration lies with a
  // face or side whose rule did not hold).
  btVector3 n, onB;
  btScalar sep = 0;
  if (RimOnRim(a, b, n, onB, sep) && sep > separates + kSecondBest && sep >= -a.halfHeight) {
    Candidates c;
    c.Add(onB, sep);
    return Choose(c, n, threshold, out);
  }
  return CoinTest::Uncovered;
}

}  // namespace engine::physics_detail
