#pragma once

// What the parts of the physics world share: Bullet's world as the engine extends it, the
// collider a collision object stands for, the events of a step and the contact pool setting.

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <vector>

#include "platform/physics/collision.h"
#include "platform/physics/island_manager.h"
#include "platform/physics/physics_tag.h"
#include "platform/physics/physics_world.h"

namespace engine {

class Log;
class Settings;

namespace physics_detail {

// Bullet's world, with the predictive contacts of continuous collision of the last step in view.
// An object leaving the world takes its predictive contacts with it while it still exists:
// Bullet would release them at the next step, and the contact ended callback reads the objects
// of the manifold it reports.
//
// Its islands are the engine's own (island_manager.h), so that the still part of a heap sleeps.
class DynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  DynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                btConstraintSolver* solver, btCollisionConfiguration* configuration)
      : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration) {
    if (m_ownsIslandManager) {
      m_islandManager->~btSimulationIslandManager();
      btAlignedFree(m_islandManager);
    }
    m_islandManager = &islands_;
    m_ownsIslandManager = false;
  }
  DynamicsWorld(const DynamicsWorld&) = delete;
  DynamicsWorld& operator=(const DynamicsWorld&) = delete;

  IslandManager& islands() { return islands_; }

  const btAlignedObjectArray<btPersistentManifold*>& predictive() const {
    return m_predictiveManifolds;
  }

  void removeRigidBody(btRigidBody* body) override {
    ReleasePredictive(body);
    btDiscreteDynamicsWorld::removeRigidBody(body);
  }

  void removeCollisionObject(btCollisionObject* object) override {
    ReleasePredictive(object);
    btDiscreteDynamicsWorld::removeCollisionObject(object);
  }

 private:
  void ReleasePredictive(const btCollisionObject* object) {
    for (int i = m_predictiveManifolds.size() - 1; i >= 0; --i) {
      btPersistentManifold* m = m_predictiveManifolds[i];
      if (m->getBody0() != object && m->getBody1() != object) continue;
      m_dispatcher1->releaseManifold(m);
      m_predictiveManifolds.swap(i, m_predictiveManifolds.size() - 1);
      m_predictiveManifolds.pop_back();
    }
  }

  IslandManager islands_;
};

// The collider of a collision object: its own, or for a body the collider of the child shape
// (the first collider when the child is unknown). Null for objects that are not the engine's.
Collider* ResolveCollider(const ObjectTag* tag, int childIndex);

// Reads "physics.contactPoolSize" into the sizes of Bullet's manifold and algorithm pools.
void ReadContactPools(const Settings& settings, Log& log,
                      btDefaultCollisionConstructionInfo& pools);

}  // namespace physics_detail

struct PhysicsWorld::Event {
  enum Kind { TriggerExit, TriggerEnter, ContactBegin } kind;
  std::uint64_t key;
  Collider* low;  // the collider with the lower instance id
  Collider* high;
  // Contact records, as seen from `low` (ContactBegin only).
  std::vector<ContactPoint> contacts;
  Vector3 relativeVelocity;
};

}  // namespace engine
