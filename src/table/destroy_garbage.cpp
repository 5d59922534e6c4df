/*
 * Removes the whole scene object behind an entering collider, not just the collider.
 */
#include "table/destroy_garbage.h"

#include "platform/core/engine.h"
#include "platform/physics/collider.h"

void DestroyGarbage::OnTriggerEnter(engine::Collider& other) {
  engine().Destroy(other.sceneObject());
}
