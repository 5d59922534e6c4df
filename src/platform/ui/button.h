#pragma once

#include "platform/ui/event.h"
#include "platform/ui/interactive_widget.h"
#include "platform/ui/listener_error_reporter.h"

namespace engine {

// A widget that does something when clicked: by the left button or a finger through the UI
// event system, or by a test or a script calling Click. Listeners that throw are logged and
// the others still run (see Event).
class Button : public InteractiveWidget, public PointerClickHandler {
 public:
  Event<> onClick{ListenerErrorReporter(*this, "onClick")};

  // Raises onClick when the button is interactable (see IsInteractable); returns whether it did.
  bool Click();

  void OnPointerClick(PointerEventData& data) override;
};

}  // namespace engine
