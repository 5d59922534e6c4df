#pragma once

#include "platform/core/component.h"
#include "platform/core/object_ref.h"
#include "platform/render/camera.h"
#include "platform/ui/scratch_card.h"

namespace engine {

// Reads how much of a scratch card's cover is scratched away. The card is `Card`, or the
// ScratchCard on the tracker's object when unset. The share is kept up to date by the cover as
// it is scratched, so reading it every frame costs nothing.
class EraseProgressTracker : public Component {
 public:
  ObjectRef<ScratchCard> Card;

  // 0 to 1; 0 without a card.
  float GetProgress() const;

 private:
  ScratchCard* Resolve() const;
};

// Holds a scratch card together with the camera its screen points go through. `Card` is the
// ScratchCard on the manager's object or its children when unset; `Progress` likewise for the
// tracker.
class ScratchCardManager : public Component {
 public:
  ObjectRef<ScratchCard> Card;
  ObjectRef<EraseProgressTracker> Progress;
  ObjectRef<Camera> MainCamera;

  // Gives the manager and its card the camera.
  void SetCamera(Camera* camera);
  // The card, found as described above; null when there is none.
  ScratchCard* card();

  void Awake() override;
};

}  // namespace engine
