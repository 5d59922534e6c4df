#include "platform/physics/island_manager.h"

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace engine::physics_detail {

namespace {

bool Moves(const btCollisionObject* object) {
  if (!object->isActive()) return false;
  const btRigidBody* body = btRigidBody::upcast(object);
  if (body == nullptr) return false;
  return body->getLinearVelocity().length2() >
             IslandManager::kRestSpeed * IslandManager::kRestSpeed ||
         body->getAngularVelocity().length2() > IslandManager::kRestSpin * IslandManager::kRestSpin;
}

}  // namespace

void IslandManager::updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) {
  // The island tags as Bullet numbers them: dynamic objects in order, from 0.
  int index = 0;
  btCollisionObjectArray& objects = world->getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    btCollisionObject* object = objects[i];
    if (!object->isStaticOrKinematicObject()) object->setIslandTag(index++);
    object->setCompanionId(-1);
    object->setHitFraction(btScalar(1));
  }
  initUnionFind(index);
  const int manifolds = dispatcher->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
    if (m->getNumContacts() == 0) continue;
    const btCollisionObject* a = m->getBody0();
    const btCollisionObject* b = m->getBody1();
    if (!a->mergesSimulationIslands() || !b->mergesSimulationIslands()) continue;
    if (!Moves(a) && !Moves(b)) continue;
    getUnionFind().unite(a->getIslandTag(), b->getIslandTag());
  }
}

}  // namespace engine::physics_detail
