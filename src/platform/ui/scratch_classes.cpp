/*
 * Registers the three scratch-card components with a class registry, pairing field names with C++
 * members.
 */
#include "platform/ui/scratch_classes.h"

#include "platform/core/class_builder.h"
#include "platform/render/camera.h"
#include "platform/ui/image.h"
#include "platform/ui/scratch_card.h"
#include "platform/ui/scratch_card_manager.h"

namespace engine {

void RegisterScratchCardClasses(ClassRegistry& registry) {
  // ScratchCard is described first and stands for all three, so a second call leaves the registry
  // as it is.
  if (registry.Find("ScratchCard") != nullptr) return;  // described already
  // The strings are the names the registry is given; renaming a C++ member does not change them,
  // and a member left out here is not described.
  Describe<ScratchCard>(registry, "ScratchCard", "Component")
      .Field("coverSize", &ScratchCard::coverSize)
      .Field("coverColor", &ScratchCard::coverColor)
      .Field("coverSprite", &ScratchCard::coverSprite)
      .Field("brushRadius", &ScratchCard::brushRadius)
      .Field("brushSoftness", &ScratchCard::brushSoftness)
      .Field("image", &ScratchCard::image)
      .Field("camera", &ScratchCard::camera)
      .Field("InputEnabled", &ScratchCard::InputEnabled);
  Describe<EraseProgressTracker>(registry, "EraseProgressTracker", "Component")
      .Field("Card", &EraseProgressTracker::Card);
  Describe<ScratchCardManager>(registry, "ScratchCardManager", "Component")
      .Field("Card", &ScratchCardManager::Card)
      .Field("Progress", &ScratchCardManager::Progress)
      .Field("MainCamera", &ScratchCardManager::MainCamera);
}

}  // namespace engine
