#pragma once

#include <string>

#include "platform/ui/event.h"
#include "platform/ui/interactive_widget.h"
#include "platform/ui/listener_error_reporter.h"
#include "platform/ui/text.h"

namespace engine {

// A line of text the player types (a nickname, a redeem code). Typing comes with the input
// layer, which calls SetText as characters arrive and EndEdit when the player is done.
//
// characterLimit counts code points (0: no limit); longer text is cut at the limit, and
// lowering the limit cuts the current text. Setting the text raises onValueChanged once with the
// stored text, only when it really changes. The `display` Text, when set, is kept showing the
// field's text.
class InputField : public InteractiveWidget {
 public:
  Event<std::string> onValueChanged{ListenerErrorReporter(*this, "onValueChanged")};
  Event<std::string> onEndEdit{ListenerErrorReporter(*this, "onEndEdit")};
  Text* display = nullptr;

  const std::string& text() const { return text_; }
  void SetText(const std::string& text);
  void SetTextWithoutNotify(const std::string& text);
  int characterLimit() const { return limit_; }
  // Negative limits count as 0 (no limit).
  void SetCharacterLimit(int limit);

  // Raises onEndEdit with the current text.
  void EndEdit();

 private:
  void Apply(const std::string& text, bool notify);

  std::string text_;
  int limit_ = 0;
};

}  // namespace engine
