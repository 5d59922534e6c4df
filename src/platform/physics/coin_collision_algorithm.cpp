#include "platform/physics/coin_collision_algorithm.h"

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <cmath>
#include <new>

#include "platform/physics/coin_contact.h"
#include "platform/physics/friction_anchor.h"
#include "platform/physics/relative_pose.h"

namespace engine::physics_detail {
static_assert(sizeof(CoinCollisionAlgorithm) <= sizeof(btConvexConvexAlgorithm),
              "the dispatcher's algorithm pool is sized for Bullet's own algorithms");

namespace {

// The shape identifiers a compound pair sets on its result (which child of which body).
struct ResultIds : btManifoldResult {
  static constexpr int btManifoldResult::*kPart0 = &ResultIds::m_partId0;
  static constexpr int btManifoldResult::*kPart1 = &ResultIds::m_partId1;
  static constexpr int btManifoldResult::*kIndex0 = &ResultIds::m_index0;
  static constexpr int btManifoldResult::*kIndex1 = &ResultIds::m_index1;
};

bool CoinOf(const btCollisionObjectWrapper* w, CoinShape& out) {
  const auto* cylinder = static_cast<const btCylinderShape*>(w->getCollisionShape());
  if (cylinder->getUpAxis() != 1) return false;
  const btVector3 e = cylinder->getHalfExtentsWithMargin();
  if (std::fabs(e.x() - e.z()) > btScalar(1e-5) * e.x()) return false;
  out = CoinShape::At(w->getWorldTransform(), e.x(), e.y());
  return true;
}

// The contact breaking distance a manifold of the two objects would have.
btScalar BreakingThreshold(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) {
  return btMin(a->getCollisionObject()->getCollisionShape()->getContactBreakingThreshold(
                   gContactBreakingThreshold),
               b->getCollisionObject()->getCollisionShape()->getContactBreakingThreshold(
                   gContactBreakingThreshold));
}

bool BarelyMoved(const btTransform& a, const btTransform& b) {
  if ((a.getOrigin() - b.getOrigin()).length2() >
      CoinCollisionAlgorithm::kReuseDistance * CoinCollisionAlgorithm::kReuseDistance) {
    return false;
  }
  // The angle of the rotation between the two: cos(angle / 2) = |q . q'|.
  const btScalar half = CoinCollisionAlgorithm::kReuseAngle / 2;
  return std::fabs(a.getRotation().dot(b.getRotation())) >= std::cos(half);
}

// Writes `contact` (of the coin against the other body) over `manifold`: a new point that lies
// where an old one lay keeps the old one's solver state and material; points no longer there
// go. The manifold's started and ended callbacks fire as Bullet fires them: when the first
// point comes and when the last one goes.
void WriteContact(btPersistentManifold& manifold, const btCollisionObjectWrapper* w0,
                  const btCollisionObjectWrapper* w1, bool coinIsFirst, const CoinContact& contact,
                  const btManifoldResult& result) {
  const int oldCount = manifold.getNumContacts();
  if (contact.count == 0) {
    if (oldCount > 0) manifold.clearManifold();
    return;
  }
  btManifoldPoint old[MANIFOLD_CACHE_SIZE];
  for (int i = 0; i < oldCount; ++i) old[i] = manifold.getContactPoint(i);
  bool kept[MANIFOLD_CACHE_SIZE] = {};

  const btCollisionObject* o0 = w0->getCollisionObject();
  const btCollisionObject* o1 = w1->getCollisionObject();
  const btTransform& t0 = o0->getWorldTransform();
  const btTransform& t1 = o1->getWorldTransform();
  // The result's identifiers are in its own order, which may be the reverse of ours.
  const bool swapped = result.getBody0Internal() != o0;
  const int part0 = swapped ? result.*ResultIds::kPart1 : result.*ResultIds::kPart0;
  const int part1 = swapped ? result.*ResultIds::kPart0 : result.*ResultIds::kPart1;
  const int index0 = swapped ? result.*ResultIds::kIndex1 : result.*ResultIds::kIndex0;
  const int index1 = swapped ? result.*ResultIds::kIndex0 : result.*ResultIds::kIndex1;
  const bool materials =
      gContactAddedCallback != nullptr && ((o0->getCollisionFlags() | o1->getCollisionFlags()) &
                                           btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK) != 0;
  const btScalar match = manifold.getContactBreakingThreshold();

  btManifoldPoint points[CoinContact::kMaxPoints];
  bool fresh[CoinContact::kMaxPoints] = {};
  for (int i = 0; i < contact.count; ++i) {
    const btScalar depth = contact.distance[i];
    // Bullet's convention: the normal points from body 1 towards body 0, the point lies on
    // body 1, and body 0's point is `depth` along the normal from it.
    const btVector3 normal = coinIsFirst ? contact.normal : -contact.normal;
    const btVector3 onB =
        coinIsFirst ? contact.onSecond[i] : contact.onSecond[i] + contact.normal * depth;
    const btVector3 onA = onB + normal * depth;
    const btVector3 localA = t0.invXform(onA), localB = t1.invXform(onB);

    int best = -1;
    btScalar bestGap = match * match;
    for (int j = 0; j < oldCount; ++j) {
      if (kept[j]) continue;
      const btScalar gap = (old[j].m_localPointB - localB).length2();
      if (gap < bestGap) {
        bestGap = gap;
        best = j;
      }
    }
    btManifoldPoint& p = points[i];
    if (best >= 0) {
      kept[best] = true;
      p = old[best];
      p.m_localPointA = localA;
      p.m_localPointB = localB;
      p.m_normalWorldOnB = normal;
      p.m_distance1 = depth;
      p.m_lifeTime += 1;
      // The contact holds where it began, unless it has slipped away from there.
      if (!FrictionAnchor::Has(p) || FrictionAnchor::Drift(p, t0, t1).length2() >
                                         FrictionAnchor::kSlip * FrictionAnchor::kSlip) {
        FrictionAnchor::Set(p, localA, localB);
      }
    } else {
      fresh[i] = true;
      p = btManifoldPoint(localA, localB, normal, depth);
      p.m_combinedFriction = btManifoldResult::calculateCombinedFriction(o0, o1);
      p.m_combinedRestitution = btManifoldResult::calculateCombinedRestitution(o0, o1);
      p.m_combinedRollingFriction = btManifoldResult::calculateCombinedRollingFriction(o0, o1);
      p.m_combinedSpinningFriction = btManifoldResult::calculateCombinedSpinningFriction(o0, o1);
      FrictionAnchor::Set(p, localA, localB);
    }
    p.m_positionWorldOnA = onA;
    p.m_positionWorldOnB = onB;
    p.m_partId0 = part0;
    p.m_partId1 = part1;
    p.m_index0 = index0;
    p.m_index1 = index1;
    if (best < 0 && materials) {
      (*gContactAddedCallback)(p, w0, part0, index0, w1, part1, index1);
    }
  }
  // A new point that replaces a point of the last step nearby (the contact's points moved
  // across a face, or another set of four was chosen) starts from that point's impulses, so
  // that a coin carrying a stack keeps carrying it rather than sinking for a few steps while
  // the solver builds the load up again from nothing.
  for (int i = 0; i < contact.count; ++i) {
    if (!fresh[i]) continue;
    btManifoldPoint& p = points[i];
    int best = -1;
    btScalar bestGap =
        CoinCollisionAlgorithm::kInheritDistance * CoinCollisionAlgorithm::kInheritDistance;
    for (int j = 0; j < oldCount; ++j) {
      if (kept[j] || old[j].m_normalWorldOnB.dot(p.m_normalWorldOnB) < btScalar(0.99)) continue;
      const btScalar gap = (old[j].m_localPointB - p.m_localPointB).length2();
      if (gap < bestGap) {
        bestGap = gap;
        best = j;
      }
    }
    if (best < 0) continue;
    kept[best] = true;
    p.m_appliedImpulse = old[best].m_appliedImpulse;
    p.m_appliedImpulseLateral1 = old[best].m_appliedImpulseLateral1;
    p.m_appliedImpulseLateral2 = old[best].m_appliedImpulseLateral2;
    manifold.clearUserCache(old[best]);
  }
  for (int j = 0; j < oldCount; ++j) {
    if (!kept[j]) manifold.clearUserCache(old[j]);
  }
  manifold.setNumContacts(contact.count);
  for (int i = 0; i < contact.count; ++i) manifold.getContactPoint(i) = points[i];
  if (oldCount == 0 && gContactStartedCallback != nullptr) gContactStartedCallback(&manifold);
}

}  // namespace

CoinCollisionAlgorithm::CoinCollisionAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                                               const btCollisionObjectWrapper* body0,
                                               const btCollisionObjectWrapper* body1,
                                               btConvexPenetrationDepthSolver* fallbackSolver)
    : btActivatingCollisionAlgorithm(ci, body0, body1),
      fallbackSolver_(fallbackSolver),
      breakingThreshold_(BreakingThreshold(body0, body1)) {}

CoinCollisionAlgorithm::~CoinCollisionAlgorithm() {
  ReleaseManifold();
}

void CoinCollisionAlgorithm::getAllContactManifolds(btManifoldArray& manifolds) {
  if (manifold_ != nullptr) manifolds.push_back(manifold_);
}

void CoinCollisionAlgorithm::UseManifold(const btCollisionObjectWrapper* body0,
                                         const btCollisionObjectWrapper* body1,
                                         btManifoldResult* result) {
  if (manifold_ == nullptr) {
    manifold_ =
        m_dispatcher->getNewManifold(body0->getCollisionObject(), body1->getCollisionObject());
  }
  result->setPersistentManifold(manifold_);
}

void CoinCollisionAlgorithm::ReleaseManifold() {
  // The general test holds the manifold too: it goes with it.
  if (fallback_ != nullptr) {
    fallback_->~btConvexConvexAlgorithm();
    m_dispatcher->freeCollisionAlgorithm(fallback_);
    fallback_ = nullptr;
  }
  if (manifold_ != nullptr) {
    m_dispatcher->releaseManifold(manifold_);
    manifold_ = nullptr;
  }
}

void CoinCollisionAlgorithm::Fallback(const btCollisionObjectWrapper* body0,
                                      const btCollisionObjectWrapper* body1,
                                      const btDispatcherInfo& info, btManifoldResult* result) {
  reusable_ = false;
  UseManifold(body0, body1, result);
  if (fallback_ == nullptr) {
    btCollisionAlgorithmConstructionInfo ci(m_dispatcher, 1);
    ci.m_manifold = manifold_;
    void* memory = m_dispatcher->allocateCollisionAlgorithm(sizeof(btConvexConvexAlgorithm));
    fallback_ =
        new (memory) btConvexConvexAlgorithm(manifold_, ci, body0, body1, fallbackSolver_, 0, 3);
  }
  fallback_->processCollision(body0, body1, info, result);
  // The general test adds its point to what the manifold holds; the points that no longer
  // touch go as they do for Bullet's own pairs.
  result->refreshContactPoints();
  if (manifold_->getNumContacts() == 0) ReleaseManifold();
}

void CoinCollisionAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                              const btCollisionObjectWrapper* body1,
                                              const btDispatcherInfo& info,
                                              btManifoldResult* result) {
  const btTransform relative = RelativePose(body0->getWorldTransform(), body1->getWorldTransform());
  if (reusable_ && BarelyMoved(relative, lastRelative_)) {
    if (manifold_ != nullptr) {
      result->setPersistentManifold(manifold_);
      manifold_->refreshContactPoints(body0->getCollisionObject()->getWorldTransform(),
                                      body1->getCollisionObject()->getWorldTransform());
    }
    return;
  }

  const bool coinIsFirst = body0->getCollisionShape()->getShapeType() == CYLINDER_SHAPE_PROXYTYPE;
  const btCollisionObjectWrapper* coinWrap = coinIsFirst ? body0 : body1;
  const btCollisionObjectWrapper* otherWrap = coinIsFirst ? body1 : body0;
  CoinShape coin;
  if (!CoinOf(coinWrap, coin)) return Fallback(body0, body1, info, result);
  const btScalar threshold =
      manifold_ != nullptr ? manifold_->getContactBreakingThreshold() : breakingThreshold_;
  const btCollisionShape* other = otherWrap->getCollisionShape();
  const btTransform& otherPose = otherWrap->getWorldTransform();
  CoinContact contact;
  CoinTest test = CoinTest::Uncovered;
  switch (other->getShapeType()) {
    case CYLINDER_SHAPE_PROXYTYPE: {
      CoinShape second;
      if (CoinOf(otherWrap, second)) test = CoinAgainstCoin(coin, second, threshold, contact);
      break;
    }
    case BOX_SHAPE_PROXYTYPE:
      test = CoinAgainstBox(coin, otherPose,
                            static_cast<const btBoxShape*>(other)->getHalfExtentsWithMargin(),
                            threshold, contact);
      break;
    case STATIC_PLANE_PROXYTYPE: {
      const auto* plane = static_cast<const btStaticPlaneShape*>(other);
      const btVector3 n = otherPose.getBasis() * plane->getPlaneNormal();
      test = CoinAgainstPlane(coin, n, plane->getPlaneConstant() + n.dot(otherPose.getOrigin()),
                              threshold, contact);
      break;
    }
    default:
      break;
  }
  if (test == CoinTest::Uncovered) return Fallback(body0, body1, info, result);
  if (test == CoinTest::Apart) contact.count = 0;
  lastRelative_ = relative;
  reusable_ = true;
  // A pair without contact points holds no manifold: the solver, the islands and a moving
  // kinematic body (which wakes every body it shares a manifold with) never see it.
  if (contact.count == 0 && manifold_ == nullptr) return;
  UseManifold(body0, body1, result);
  WriteContact(*manifold_, body0, body1, coinIsFirst, contact, *result);
  if (contact.count == 0) ReleaseManifold();
}

btCollisionAlgorithm* CoinCollisionAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
    const btCollisionObjectWrapper* body1) {
  void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CoinCollisionAlgorithm));
  return new (memory) CoinCollisionAlgorithm(ci, body0, body1, solver);
}

void CoinAlgorithms::RegisterWith(btCollisionDispatcher& dispatcher) {
  dispatcher.registerCollisionCreateFunc(CYLINDER_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE,
                                         &create);
  for (const int other : {BOX_SHAPE_PROXYTYPE, STATIC_PLANE_PROXYTYPE}) {
    dispatcher.registerCollisionCreateFunc(CYLINDER_SHAPE_PROXYTYPE, other, &create);
    dispatcher.registerCollisionCreateFunc(other, CYLINDER_SHAPE_PROXYTYPE, &create);
  }
}

}  // namespace engine::physics_detail
