#pragma once

// One row of the log console's list. Rows are reused as the list scrolls: a row shows whichever
// entry the console gives it (its index and content), and a click on it asks the console to
// show that entry in the detail view.

#include <string>

#include "diagnostics/log_entry.h"
#include "platform/core/component.h"

namespace engine {
class Text;
}

class RuntimeLog;

class RuntimeLogItem : public engine::Component {
 public:
  int index = 0;
  LogEntry content;
  engine::Text* text = nullptr;
  RuntimeLog* manager = nullptr;

  // The row text: "[index] " and the message up to its first carriage return.
  void ShowContent();
  // Bound to the row's click.
  void ShowDetail();
};
