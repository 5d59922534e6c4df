#pragma once

#include <string>

#include "platform/ui/event.h"
#include "platform/ui/interactive_widget.h"
#include "platform/ui/listener_error_reporter.h"
#include "platform/ui/text.h"

namespace engine {

// A line of text the player types (a nickname, a redeem code).
//
// Pressing the field selects it (the UI event system keeps one selected widget) and it starts
// editing: typed text is added at the end, Backspace removes the last character, Return ends
// the edit; Escape ends it too, putting back the text it had when the edit started. Pressing
// elsewhere ends the edit. Ending an edit raises onEndEdit with the text. Scripts and tests may
// call SetText and EndEdit directly.
//
// characterLimit counts code points (0: no limit); longer text is cut at the limit, and
// lowering the limit cuts the current text. Setting the text raises onValueChanged once with the
// stored text, only when it really changes. The `display` Text, when set, is kept showing the
// field's text.
class InputField : public InteractiveWidget,
                   public SelectHandler,
                   public DeselectHandler,
                   public TextInputHandler {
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

  // Raises onEndEdit with the current text, and ends the edit if one runs.
  void EndEdit();
  bool isFocused() const { return focused_; }

  void OnPointerDown(PointerEventData& data) override;
  void OnSelect() override;
  void OnDeselect() override;
  void OnTextInput(std::string_view text) override;
  void OnEditKey(EditKey key) override;
  void OnDisable() override;

 private:
  void Apply(const std::string& text, bool notify);
  void BeginEdit();

  std::string text_;
  int limit_ = 0;
  bool focused_ = false;
  std::string textBeforeEdit_;
};

}  // namespace engine
