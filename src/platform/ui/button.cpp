/*
 * Pointer clicks pass the same interactable check as clicks made from code.
 */
#include "platform/ui/button.h"

namespace engine {

bool Button::Click() {
  if (!IsInteractable()) return false;
  onClick.Invoke();
  return true;
}

void Button::OnPointerClick(PointerEventData& data) {
  if (data.button != 0) return;
  Click();
}

}  // namespace engine
