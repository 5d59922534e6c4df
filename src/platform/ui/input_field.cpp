/*
 * Keeps an edited line of text and passes each change through Apply, which cuts it to the limit,
 * updates the display and notifies listeners. Selection or a left press starts an edit; submit,
 * cancel, deselection or disabling ends it.
 */
#include "platform/ui/input_field.h"

#include <algorithm>

#include "platform/core/utf8.h"

namespace engine {

void InputField::Apply(const std::string& text, bool notify) {
  std::string limited =
      limit_ > 0 ? std::string(utf8::Prefix(text, static_cast<std::size_t>(limit_))) : text;
  // Written before the equality test, so setting the same text again still refreshes a display
  // assigned later.
  if (display != nullptr) display->text = limited;
  if (limited == text_) return;
  text_ = std::move(limited);
  if (notify) onValueChanged.Invoke(text_);
}

void InputField::SetText(const std::string& text) {
  Apply(text, true);
}

void InputField::SetTextWithoutNotify(const std::string& text) {
  Apply(text, false);
}

void InputField::SetCharacterLimit(int limit) {
  limit_ = std::max(limit, 0);
  Apply(text_, true);
}

void InputField::EndEdit() {
  // Cleared before the listeners run, so one that deselects or disables the field does not end the
  // edit twice.
  focused_ = false;
  onEndEdit.Invoke(text_);
}

void InputField::BeginEdit() {
  if (focused_ || !IsInteractable()) return;
  focused_ = true;
  textBeforeEdit_ = text_;
}

void InputField::OnSelect() {
  BeginEdit();
}

void InputField::OnPointerDown(PointerEventData& data) {
  // A press may also select the field; BeginEdit ignores the second call, so textBeforeEdit_ keeps
  // its first value.
  InteractiveWidget::OnPointerDown(data);
  // Pressing the field that is still selected after an edit ended starts a new one.
  if (data.button == 0) BeginEdit();
}

void InputField::OnDeselect() {
  if (focused_) EndEdit();
}

void InputField::OnTextInput(std::string_view text) {
  if (!focused_ || !IsInteractable()) return;
  // Control characters are not text; line breaks do not belong in a single line.
  std::string typed;
  for (char c : text) {
    // The cast keeps bytes of multi-byte UTF-8 characters, which would be negative where char is
    // signed.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) typed += c;
  }
  if (!typed.empty()) SetText(text_ + typed);
}

void InputField::OnEditKey(EditKey key) {
  if (!focused_) return;
  switch (key) {
    case EditKey::Backspace: {
      const std::size_t count = utf8::Count(text_);
      if (count > 0) SetText(std::string(utf8::Prefix(text_, count - 1)));
      break;
    }
    case EditKey::Submit:
      EndEdit();
      break;
    case EditKey::Cancel:
      // Restored before the edit ends, so onEndEdit receives the old text.
      SetText(textBeforeEdit_);
      EndEdit();
      break;
  }
}

void InputField::OnDisable() {
  InteractiveWidget::OnDisable();
  if (focused_) EndEdit();
}

}  // namespace engine
