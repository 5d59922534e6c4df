// The physics world's events: the manifolds Bullet starts and ends during a step, the trigger and
// contact pairs they make, and the delivery of enter, exit and collision hooks after the step.

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <exception>
#include <functional>

#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_body.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/physics_world_internal.h"

#define ENGINE_LOG_DOMAIN "physics"

namespace engine {

using physics_detail::FromBt;
using physics_detail::ObjectTag;
using physics_detail::TagOf;

namespace {

void Send(SceneObject& object, const char* hook, const std::function<void(Component&)>& call) {
  if (object.destroyed()) return;
  std::vector<Component*> targets;
  targets.reserve(object.components().size());
  for (const auto& c : object.components()) targets.push_back(c.get());
  for (Component* c : targets) {
    if (c->destroyed()) continue;
    try {
      call(*c);
    } catch (const std::exception& e) {
      ENGINE_LOG_EXCEPTION(object.engine().log(), "{} of {} on '{}' failed: {}", hook,
                           c->typeName(), object.path(), e.what());
    } catch (...) {
      ENGINE_LOG_EXCEPTION(object.engine().log(), "{} of {} on '{}' failed", hook, c->typeName(),
                           object.path());
    }
  }
}

std::uint64_t PairKey(int a, int b) {
  const auto lo = static_cast<std::uint32_t>(std::min(a, b));
  const auto hi = static_cast<std::uint32_t>(std::max(a, b));
  return (static_cast<std::uint64_t>(lo) << 32) | hi;
}

}  // namespace

PhysicsWorld::ManifoldHooks::ManifoldHooks()
    : started_(gContactStartedCallback), ended_(gContactEndedCallback) {
  gContactStartedCallback = &PhysicsWorld::OnManifoldStarted;
  gContactEndedCallback = &PhysicsWorld::OnManifoldEnded;
}

PhysicsWorld::ManifoldHooks::~ManifoldHooks() {
  gContactStartedCallback = started_;
  gContactEndedCallback = ended_;
}

void PhysicsWorld::DropPairsOf(int colliderId) {
  const auto id = static_cast<std::uint32_t>(colliderId);
  const auto involves = [id](std::uint64_t key) {
    return static_cast<std::uint32_t>(key >> 32) == id ||
           static_cast<std::uint32_t>(key & 0xffffffffu) == id;
  };
  std::erase_if(contactCounts_, [&](const auto& entry) { return involves(entry.first); });
  std::erase_if(triggerPairs_, involves);
  // The manifolds of those pairs ended as the collider left the world.
  std::erase_if(endedKeys_, involves);
}

PhysicsWorld* PhysicsWorld::WorldOf(const btPersistentManifold& manifold, bool& trigger) {
  const ObjectTag* t0 = TagOf(manifold.getBody0());
  const ObjectTag* t1 = TagOf(manifold.getBody1());
  if (t0 == nullptr || t1 == nullptr || t0->world == nullptr || t0->world != t1->world) {
    return nullptr;
  }
  trigger = t0->trigger || t1->trigger;
  return t0->world;
}

void PhysicsWorld::OnManifoldStarted(btPersistentManifold* const& manifold) {
  bool trigger = false;
  if (PhysicsWorld* world = WorldOf(*manifold, trigger)) world->ManifoldStarted(*manifold, trigger);
}

void PhysicsWorld::OnManifoldEnded(btPersistentManifold* const& manifold) {
  bool trigger = false;
  if (PhysicsWorld* world = WorldOf(*manifold, trigger)) world->ManifoldEnded(*manifold, trigger);
}

void PhysicsWorld::ManifoldStarted(const btPersistentManifold& manifold, bool trigger) {
  if (trigger) {
    liveTriggers_.insert(&manifold);
    return;
  }
  auto [it, added] = live_.try_emplace(&manifold);
  // A manifold that starts again without having ended (Bullet reuses released manifolds).
  if (!added && it->second.counted) endedKeys_.push_back(it->second.key);
  it->second = {};
  started_.push_back(&manifold);
}

void PhysicsWorld::ManifoldEnded(const btPersistentManifold& manifold, bool trigger) {
  if (trigger) {
    liveTriggers_.erase(&manifold);
    return;
  }
  auto it = live_.find(&manifold);
  if (it == live_.end()) return;
  if (it->second.counted) endedKeys_.push_back(it->second.key);
  live_.erase(it);
}

std::optional<std::uint64_t> PhysicsWorld::KeyOf(const btPersistentManifold& manifold,
                                                 bool& touching) const {
  const int points = manifold.getNumContacts();
  if (points == 0) return std::nullopt;
  const btManifoldPoint& first = manifold.getContactPoint(0);
  const Collider* c0 = physics_detail::ResolveCollider(TagOf(manifold.getBody0()), first.m_index0);
  const Collider* c1 = physics_detail::ResolveCollider(TagOf(manifold.getBody1()), first.m_index1);
  if (c0 == nullptr || c1 == nullptr) return std::nullopt;
  btScalar nearest = first.getDistance();
  for (int j = 1; j < points; ++j)
    nearest = std::min(nearest, manifold.getContactPoint(j).getDistance());
  touching = nearest <= 0.0f;
  return PairKey(c0->instanceId(), c1->instanceId());
}

void PhysicsWorld::CollectEvents() {
  events_.clear();
  auto colliderById = [this](std::uint32_t id) -> Collider* {
    auto it = colliders_.find(static_cast<int>(id));
    return it == colliders_.end() ? nullptr : it->second;
  };
  auto makeEvent = [&](std::uint64_t key, Event::Kind kind, const btPersistentManifold* m) {
    Event e{kind,
            key,
            colliderById(static_cast<std::uint32_t>(key >> 32)),
            colliderById(static_cast<std::uint32_t>(key & 0xffffffffu)),
            {},
            {}};
    if (e.low == nullptr || e.high == nullptr) return;
    if (kind == Event::ContactBegin) {
      // Orient the manifold so that body 0 is the low collider's object.
      const bool lowIsBody0 = ColliderOf(m->getBody0(), m->getContactPoint(0).m_index0) == e.low;
      for (int j = 0; j < m->getNumContacts(); ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        const btVector3 mid = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
        // m_normalWorldOnB points from body 1 towards body 0.
        const btVector3 n = lowIsBody0 ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
        e.contacts.push_back({FromBt(mid), FromBt(n), pt.getDistance(), e.low, e.high});
      }
      const PhysicsBody* bl = e.low->attachedBody();
      const PhysicsBody* bh = e.high->attachedBody();
      const Vector3 vl = bl ? bl->preStepVelocity_ : Vector3::zero();
      const Vector3 vh = bh ? bh->preStepVelocity_ : Vector3::zero();
      e.relativeVelocity = vl - vh;
    }
    events_.push_back(std::move(e));
  };

  // Contacts: a pair touches while one of its manifolds (a compound body meets another
  // collider through several) has a contact point, and begins with the first of them, before
  // the solver has slowed the bodies down. Continuous collision's predictive contacts count
  // too: their manifolds last one step and are not reported as started. Manifolds that
  // started are counted before those that ended, so that a pair whose manifold was replaced
  // within the step goes on touching. Pairs that end raise nothing.
  const auto& predictive = static_cast<const physics_detail::DynamicsWorld&>(*world_).predictive();
  for (int i = 0; i < predictive.size(); ++i) {
    const btPersistentManifold* m = predictive[i];
    if (m->getNumContacts() == 0) continue;
    bool trigger = false;
    if (WorldOf(*m, trigger) != this || trigger) continue;
    if (live_.try_emplace(m).second) started_.push_back(m);
  }
  for (const btPersistentManifold* m : started_) {
    auto it = live_.find(m);
    if (it == live_.end() || it->second.counted) continue;
    bool touching = false;
    const std::optional<std::uint64_t> key = KeyOf(*m, touching);
    if (!key) {
      live_.erase(it);  // not a pair of two colliders
      continue;
    }
    it->second = {*key, true};
    if (contactCounts_[*key]++ == 0) makeEvent(*key, Event::ContactBegin, m);
  }
  started_.clear();
  for (const std::uint64_t key : endedKeys_) {
    auto it = contactCounts_.find(key);
    if (it != contactCounts_.end() && --it->second == 0) contactCounts_.erase(it);
  }
  endedKeys_.clear();

  // Triggers: a pair enters when the shapes overlap, and exits once none of its manifolds has
  // a contact point (the shapes are apart by more than the contact breaking distance), so a
  // body resting on a trigger's face does not flicker.
  scratch_.clear();
  for (const btPersistentManifold* m : liveTriggers_) {
    bool touching = false;
    if (const std::optional<std::uint64_t> key = KeyOf(*m, touching)) {
      scratch_.push_back({*key, touching});
    }
  }
  std::sort(scratch_.begin(), scratch_.end(), [](const Pair& a, const Pair& b) {
    return a.key < b.key || (a.key == b.key && a.touching > b.touching);
  });
  std::vector<std::uint64_t>& next = nextTriggerPairs_;
  next.clear();
  std::size_t a = 0;
  for (std::size_t b = 0; b < scratch_.size(); ++b) {
    if (b > 0 && scratch_[b - 1].key == scratch_[b].key) continue;  // touching ones sort first
    const Pair& p = scratch_[b];
    while (a < triggerPairs_.size() && triggerPairs_[a] < p.key) {
      makeEvent(triggerPairs_[a++], Event::TriggerExit, nullptr);
    }
    if (a < triggerPairs_.size() && triggerPairs_[a] == p.key) {
      next.push_back(p.key);
      ++a;
    } else if (p.touching) {
      makeEvent(p.key, Event::TriggerEnter, nullptr);
      next.push_back(p.key);
    }
  }
  while (a < triggerPairs_.size()) makeEvent(triggerPairs_[a++], Event::TriggerExit, nullptr);
  triggerPairs_.swap(next);

  // Delivery order: exits first, each kind by pair (a pair has one event a step).
  std::sort(events_.begin(), events_.end(), [](const Event& x, const Event& y) {
    const bool xExit = x.kind == Event::TriggerExit, yExit = y.kind == Event::TriggerExit;
    return xExit != yExit ? xExit : x.key < y.key;
  });
}

void PhysicsWorld::DeliverEvents() {
  // Handlers may disable colliders or start other steps of their own; work on our own list.
  std::vector<Event> events;
  events.swap(events_);
  for (Event& e : events) {
    Collider* sides[2] = {e.low, e.high};
    if (e.low->destroyed() || e.high->destroyed()) continue;
    for (int s = 0; s < 2; ++s) {
      Collider& self = *sides[s];
      Collider& other = *sides[1 - s];
      SceneObject& object = self.sceneObject();
      switch (e.kind) {
        case Event::TriggerEnter:
          Send(object, "OnTriggerEnter", [&](Component& c) { c.OnTriggerEnter(other); });
          break;
        case Event::TriggerExit:
          Send(object, "OnTriggerExit", [&](Component& c) { c.OnTriggerExit(other); });
          break;
        case Event::ContactBegin: {
          Collision record;
          record.collider = &other;
          record.body = other.attachedBody();
          record.sceneObject = &other.sceneObject();
          record.transform = &other.transform();
          record.relativeVelocity = s == 0 ? e.relativeVelocity : -e.relativeVelocity;
          record.contacts = e.contacts;
          if (s == 1) {
            for (ContactPoint& p : record.contacts) {
              p.normal = -p.normal;
              std::swap(p.thisCollider, p.otherCollider);
            }
          }
          Send(object, "OnCollisionEnter", [&](Component& c) { c.OnCollisionEnter(record); });
          break;
        }
      }
    }
  }
}

}  // namespace engine
