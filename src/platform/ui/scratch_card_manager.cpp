/*
 * Finds a scratch card and its progress tracker near an object, reads the erased share and passes
 * a camera on to the card.
 */
#include "platform/ui/scratch_card_manager.h"

#include "platform/core/scene_object.h"
#include "platform/render/camera.h"
#include "platform/ui/scratch_card.h"

namespace engine {

ScratchCard* EraseProgressTracker::Resolve() const {
  if (ScratchCard* c = Card.get()) return c;
  return sceneObject().GetComponent<ScratchCard>();
}

float EraseProgressTracker::GetProgress() const {
  ScratchCard* c = Resolve();
  return c != nullptr ? static_cast<float>(c->progress()) : 0.0f;
}

void ScratchCardManager::Awake() {
  if (Card.get() == nullptr) Card = sceneObject().GetComponentInChildren<ScratchCard>(true);
  if (Progress.get() == nullptr) {
    Progress = sceneObject().GetComponentInChildren<EraseProgressTracker>(true);
  }
}

// Looks again while Card is unset, so it works before Awake and for a card added later.
ScratchCard* ScratchCardManager::card() {
  if (Card.get() == nullptr) Card = sceneObject().GetComponentInChildren<ScratchCard>(true);
  return Card.get();
}

// The camera reaches only the card found now; one assigned to Card later does not get it from
// here.
void ScratchCardManager::SetCamera(Camera* camera) {
  MainCamera = camera;
  if (ScratchCard* c = card()) c->camera = camera;
}

}  // namespace engine
