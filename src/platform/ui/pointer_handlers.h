#pragma once

#include <string_view>

#include "platform/ui/pointer_event_data.h"

namespace engine {

// The pointer events a component can take from the UI event system. A component takes an
// event by deriving from its handler; the event system sends it to the first object with such
// a handler on the hit graphic's object or its parents, so a click on a button's label reaches
// the button. Every handler is called on the main thread during the input phase of the frame.
struct PointerEnterHandler {
  virtual ~PointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData& data) = 0;
};
struct PointerExitHandler {
  virtual ~PointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData& data) = 0;
};
struct PointerDownHandler {
  virtual ~PointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& data) = 0;
};
struct PointerUpHandler {
  virtual ~PointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& data) = 0;
};
struct PointerClickHandler {
  virtual ~PointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& data) = 0;
};
// Raised on the drag target when the press goes down, before any drag begins.
struct InitializePotentialDragHandler {
  virtual ~InitializePotentialDragHandler() = default;
  virtual void OnInitializePotentialDrag(PointerEventData& data) = 0;
};
struct BeginDragHandler {
  virtual ~BeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& data) = 0;
};
struct DragHandler {
  virtual ~DragHandler() = default;
  virtual void OnDrag(PointerEventData& data) = 0;
};
struct EndDragHandler {
  virtual ~EndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& data) = 0;
};
struct ScrollHandler {
  virtual ~ScrollHandler() = default;
  virtual void OnScroll(PointerEventData& data) = 0;
};
// The selected widget is the last one pressed that takes selection; pressing elsewhere
// deselects it.
struct SelectHandler {
  virtual ~SelectHandler() = default;
  virtual void OnSelect() = 0;
};
struct DeselectHandler {
  virtual ~DeselectHandler() = default;
  virtual void OnDeselect() = 0;
};

// Typing into the selected widget: the frame's typed text, then its editing keys.
enum class EditKey { Backspace, Submit, Cancel };
struct TextInputHandler {
  virtual ~TextInputHandler() = default;
  virtual void OnTextInput(std::string_view text) = 0;
  virtual void OnEditKey(EditKey key) = 0;
};

}  // namespace engine
