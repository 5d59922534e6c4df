#pragma once

// The system clipboard, as the console copies an entry to it: an engine service whose default
// writes through SDL (SDL_SetClipboardText). Tests and hosts without a window put their own
// writer in.

#include <functional>
#include <string>

class Clipboard {
 public:
  using Writer = std::function<bool(const std::string& text)>;

  Clipboard();
  // False (with the reason in lastError) when the system clipboard refused the text.
  bool SetText(const std::string& text);
  void SetWriter(Writer writer) { writer_ = std::move(writer); }
  const std::string& lastError() const { return lastError_; }

 private:
  Writer writer_;
  std::string lastError_;
};
