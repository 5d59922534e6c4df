// The physics world's queries: ray casts against the colliders of the world.

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "platform/core/component.h"
#include "platform/core/scene_object.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_body.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/physics_world_internal.h"

namespace engine {

using physics_detail::FromBt;
using physics_detail::ObjectTag;
using physics_detail::TagOf;
using physics_detail::ToBt;

namespace {

// Rays longer than this are cut to it: Bullet's broadphase needs a finite end point.
constexpr float kMaxRayLength = 10000.0f;

// A ray query that honours the layer mask and the trigger choice in needsCollision, so no
// filter group bit has to be reserved for rays.
class RayQuery : public btCollisionWorld::RayResultCallback {
 public:
  // One reported hit. `child` is the triangle or child index from Bullet's shape info, -1 without
  // any; `fraction` runs from 0 at the ray's start to 1 at its end.
  struct Hit {
    const btCollisionObject* object;
    int child;
    btScalar fraction;
    btVector3 normal;
  };

  RayQuery(bool all, std::uint32_t mask, bool triggers)
      : all_(all), mask_(mask), triggers_(triggers) {}

  // Replaces Bullet's own group and mask test; a false here drops the object before its shape is
  // tested. An object without a tag is never hit.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const ObjectTag* tag = TagOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    if (tag == nullptr) return false;
    // The object's layer now, even when it changed since the last step.
    const Component* owner = tag->collider != nullptr ? static_cast<const Component*>(tag->collider)
                                                      : static_cast<const Component*>(tag->body);
    const int layer = owner != nullptr ? owner->sceneObject().layer() : tag->layer;
    // Bit n of the mask admits layer n: a mask of 5 (binary 101) lets layers 0 and 2 through and
    // stops layer 1.
    if (((mask_ >> layer) & 1u) == 0) return false;
    return triggers_ || !tag->trigger;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const int child = r.m_localShapeInfo != nullptr ? r.m_localShapeInfo->m_triangleIndex : -1;
    // A local normal needs only the object's rotation, since a direction has no position to
    // translate.
    const btVector3 normal =
        normalInWorldSpace
            ? r.m_hitNormalLocal
            : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    Hit hit{r.m_collisionObject, child, r.m_hitFraction, normal};
    m_collisionObject = r.m_collisionObject;
    if (all_) {
      // Leaving the fraction as it was keeps the whole ray open, so objects behind this one are
      // still reported.
      hits.push_back(hit);
      return m_closestHitFraction;
    }
    // Shortening the ray to this hit makes Bullet report only nearer ones from here on, so the
    // single entry ends as the closest: after a hit at 0.6, one at 0.4 replaces it and one at 0.8
    // is not reported.
    hits.assign(1, hit);
    m_closestHitFraction = r.m_hitFraction;
    return r.m_hitFraction;
  }

  std::vector<Hit> hits;

 private:
  bool all_;
  std::uint32_t mask_;
  bool triggers_;
};

}  // namespace

std::optional<RaycastHit> PhysicsWorld::Raycast(Vector3 origin, Vector3 direction,
                                                float maxDistance, int layerMask,
                                                QueryTriggers triggers) const {
  std::vector<RaycastHit> hits;
  const Vector3 dir = direction.normalized();
  // The negated comparison refuses a NaN distance as well as zero and negative ones.
  if (dir == Vector3::zero() || !(maxDistance > 0.0f)) return std::nullopt;
  const float length = std::min(maxDistance, kMaxRayLength);
  const bool withTriggers = triggers == QueryTriggers::Collide ||
                            (triggers == QueryTriggers::UseGlobal && queriesHitTriggers);
  RayQuery query(false, static_cast<std::uint32_t>(layerMask), withTriggers);
  const btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
  world_->rayTest(from, to, query);
  if (query.hits.empty()) return std::nullopt;
  const RayQuery::Hit& h = query.hits.front();
  RaycastHit hit;
  // The fraction is of the cut length, not of maxDistance: with maxDistance 20000 the ray is 10000
  // long, and a hit at 0.25 lies 2500 away.
  hit.distance = h.fraction * length;
  hit.point = origin + dir * hit.distance;
  hit.normal = FromBt(h.normal.normalized());
  hit.collider = ColliderOf(h.object, h.child);
  if (hit.collider == nullptr) return std::nullopt;
  hit.body = hit.collider->attachedBody();
  hit.transform = &hit.collider->transform();
  return hit;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction,
                                                 float maxDistance, int layerMask,
                                                 QueryTriggers triggers) const {
  std::vector<RaycastHit> out;
  const Vector3 dir = direction.normalized();
  if (dir == Vector3::zero() || !(maxDistance > 0.0f)) return out;
  const float length = std::min(maxDistance, kMaxRayLength);
  const bool withTriggers = triggers == QueryTriggers::Collide ||
                            (triggers == QueryTriggers::UseGlobal && queriesHitTriggers);
  RayQuery query(true, static_cast<std::uint32_t>(layerMask), withTriggers);
  world_->rayTest(ToBt(origin), ToBt(origin + dir * length), query);
  // Bullet does not report hits by distance. The loop below needs them from near to far, so that
  // the first hit it meets of each collider is the nearest.
  std::sort(query.hits.begin(), query.hits.end(),
            [](const RayQuery::Hit& a, const RayQuery::Hit& b) { return a.fraction < b.fraction; });
  for (const RayQuery::Hit& h : query.hits) {
    Collider* collider = ColliderOf(h.object, h.child);
    if (collider == nullptr) continue;
    // One collider can be reported more than once: with hits at 0.3 and 0.5, the first is already
    // in `out` and the second is dropped.
    if (std::any_of(out.begin(), out.end(),
                    [collider](const RaycastHit& r) { return r.collider == collider; })) {
      continue;
    }
    RaycastHit hit;
    hit.distance = h.fraction * length;
    hit.point = origin + dir * hit.distance;
    hit.normal = FromBt(h.normal.normalized());
    hit.collider = collider;
    hit.body = collider->attachedBody();
    hit.transform = &collider->transform();
    out.push_back(hit);
  }
  return out;
}

}  // namespace engine
