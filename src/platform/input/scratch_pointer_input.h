#pragma once

#include "platform/core/component.h"
#include "platform/core/object_ref.h"
#include "platform/ui/scratch_card.h"

namespace engine {

class ClassRegistry;

// Feeds a scratch card (`card`, or the ScratchCard on this object when unset) from the engine's
// pointer, once per frame: a press of the primary button starts a stroke where it lands, the
// held button carries it to each new pointer position, the release ends it. Touches drive the
// pointer too (Input::simulateMouseWithTouches). Scratching follows the pointer's frame
// positions; a drag-event source that reports every drag position can call the card's stroke
// operations instead.
class ScratchPointerInput : public Component {
 public:
  ObjectRef<ScratchCard> card;

  void Update() override;
};

// Describes ScratchPointerInput in `registry`, after the scratch-card classes.
void RegisterScratchPointerClass(ClassRegistry& registry);

}  // namespace engine
