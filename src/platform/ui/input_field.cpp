/*
 * Sends every text or limit change through Apply, which stores the cut text before notifying, so
 * listeners reading text() see the new value.
 */
#include "platform/ui/input_field.h"

#include <algorithm>

#include "platform/ui/utf8.h"

namespace engine {

void InputField::Apply(const std::string& text, bool notify) {
  std::string limited =
      limit_ > 0 ? std::string(utf8::Prefix(text, static_cast<std::size_t>(limit_))) : text;
  // Updated before the equality check, so a newly assigned display catches up even when the text
  // is unchanged.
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
  onEndEdit.Invoke(text_);
}

}  // namespace engine
