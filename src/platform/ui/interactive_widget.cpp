/*
 * Checks the widget's own state first, leaving the walk up its parents' groups for last.
 */
#include "platform/ui/interactive_widget.h"

#include "platform/core/scene_object.h"
#include "platform/ui/canvas_group.h"

namespace engine {

bool InteractiveWidget::IsInteractable() const {
  return interactable && isActiveAndEnabled() && CanvasGroup::AllowsInteraction(sceneObject());
}

}  // namespace engine
