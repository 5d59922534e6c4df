/*
 * Sends text through a replaceable writer; the default one calls SDL and keeps its error text on
 * failure.
 */
#include "diagnostics/clipboard.h"

#include <SDL.h>

Clipboard::Clipboard()
    : writer_([this](const std::string& text) {
        if (SDL_SetClipboardText(text.c_str()) == 0) return true;
        lastError_ = SDL_GetError();
        return false;
      }) {}

bool Clipboard::SetText(const std::string& text) {
  lastError_.clear();
  return writer_ && writer_(text);
}
