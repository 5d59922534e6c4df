/*
 * Regroups bodies into islands: numbers the dynamic objects, then walks the contact manifolds and
 * unites the two sides of a touching pair when at least one of them moves fast enough to drive the
 * other. Bodies that nothing unites stay alone in their island and can fall asleep by themselves.
 */
#include "platform/physics/island_manager.h"

#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace engine::physics_detail {

namespace {

bool Faster(const btRigidBody& body, btScalar speed, btScalar spin) {
  return body.getLinearVelocity().length2() > speed * speed ||
         body.getAngularVelocity().length2() > spin * spin;
}

// Whether an object pulls the bodies it touches into its island (island_manager.h).
bool Drives(const btCollisionObject* object, bool settledSleep) {
  if (!object->isActive()) return false;
  const btRigidBody* body = btRigidBody::upcast(object);
  if (body == nullptr) return false;
  // A settled body needs more speed to drive: at 0.1 m/s without spin, a live body passes
  // kRestSpeed (0.05), but a settled one stays under kWakeSpeed (0.25).
  if (settledSleep && object->getActivationState() == WANTS_DEACTIVATION) {
    return Faster(*body, IslandManager::kWakeSpeed, IslandManager::kWakeSpin);
  }
  return Faster(*body, IslandManager::kRestSpeed, IslandManager::kRestSpin);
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
  // The count equals the highest tag plus one, so each tag given above has its own element.
  initUnionFind(index);
  const int manifolds = dispatcher->getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
    if (m->getNumContacts() == 0) continue;
    const btCollisionObject* a = m->getBody0();
    const btCollisionObject* b = m->getBody1();
    // Static, kinematic and no-response objects are left out here, which also keeps objects that
    // got no tag above away from unite.
    if (!a->mergesSimulationIslands() || !b->mergesSimulationIslands()) continue;
    if (!Drives(a, settledSleep_) && !Drives(b, settledSleep_)) continue;
    getUnionFind().unite(a->getIslandTag(), b->getIslandTag());
  }
}

}  // namespace engine::physics_detail
