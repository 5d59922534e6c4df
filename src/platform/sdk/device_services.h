#pragma once

#include <memory>
#include <string>

namespace engine {

class Engine;

// The system clipboard as an engine service (engine.FindService<Clipboard>()).
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual bool SetText(const std::string& text) = 0;
  // "" when the clipboard holds no text.
  virtual std::string GetText() = 0;
};

// The clipboard through SDL's video subsystem, which it starts (and stops again when it goes).
// With no display, SDL's offscreen driver is used, which keeps a clipboard of its own for the
// process.
class SdlClipboard : public Clipboard {
 public:
  SdlClipboard();
  ~SdlClipboard() override;
  SdlClipboard(const SdlClipboard&) = delete;
  SdlClipboard& operator=(const SdlClipboard&) = delete;
  bool SetText(const std::string& text) override;
  std::string GetText() override;
  bool ready() const { return ready_; }

 private:
  bool ready_ = false;
};

enum class ScreenOrientation { Portrait, LandscapeLeft };

// Where a switch of the screen orientation goes: the window serves it by resizing itself. With
// none set, ScreenManager turns the engine's screen size around by itself.
class ScreenOrientationSink {
 public:
  virtual ~ScreenOrientationSink() = default;
  virtual void SetOrientation(ScreenOrientation orientation) = 0;
};

}  // namespace engine
