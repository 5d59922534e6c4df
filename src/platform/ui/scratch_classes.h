#pragma once

namespace engine {

class ClassRegistry;

// Describes the scratch-card components (ScratchCard, EraseProgressTracker, ScratchCardManager)
// in `registry`, after the UI classes.
void RegisterScratchCardClasses(ClassRegistry& registry);

}  // namespace engine
