#pragma once

// What a run without a window shows of the startup on the terminal:
//
//   - the loading bar: "loading [########............]  41% 版本验证", the percentage the loading
//     scene shows and the name of the startup task under way. On an interactive terminal the
//     line is redrawn in place whenever it changes; otherwise a line is written when the bar
//     comes to rest at a new percentage or the task changes, so a log of the run stays short.
//   - each dialog as it opens: "dialog: <message> [OK] [SUPPORT]", the message and the labels
//     of its buttons.
//
// With `pressDialogs` (the --press-dialogs flag, for QA and tests) the OK button of the error
// and forced-update dialogs, or the update button of the new-version window, is pressed one
// second of game time after the dialog opened, and "dialog: pressed [<label>]" is written. A
// dialog left unanswered keeps the startup where it stopped; without `pressDialogs` the first
// dialog of a run is followed by a line saying how to go on.
//
// On an interactive terminal the task's name in the bar is followed by an English gloss, e.g.
// "版本验证 (version check)".
//
// The presentation reads the loading scene and the dialogs directly, so it works with the engine
// log switched off (as the game manager does once the startup begins). It runs at the end of
// every frame, on the main thread.

#include <ostream>
#include <string>

#include "platform/core/engine.h"

namespace shell {

// True when `out` is the process's standard output and that is an interactive terminal.
bool IsInteractiveTerminal(const std::ostream& out);

class HeadlessPresentation {
 public:
  struct Options {
    bool pressDialogs = false;
    // Redraw the bar in place (an interactive terminal) instead of writing lines.
    bool interactive = false;
  };

  // Seconds of game time between a dialog opening and its button being pressed.
  static constexpr double kPressDelaySeconds = 1.0;

  HeadlessPresentation(engine::Engine& engine, std::ostream& out, Options options);
  ~HeadlessPresentation();
  HeadlessPresentation(const HeadlessPresentation&) = delete;
  HeadlessPresentation& operator=(const HeadlessPresentation&) = delete;

  // Ends an interactive bar's line, so that what follows starts on a fresh one.
  void Finish();

 private:
  // One dialog as last seen: which component, which showing, and when to press.
  struct Watch {
    int componentId = 0;
    int showCount = 0;
    bool pressPending = false;
    double pressAt = 0.0;
  };

  void OnFrameEnd();
  void ShowProgress();
  template <class Dialog>
  void WatchDialog(Dialog* dialog, Watch& watch);
  void WriteLine(const std::string& line);

  engine::Engine& engine_;
  std::ostream& out_;
  Options options_;
  engine::Engine::HookId hook_ = 0;

  std::string task_;
  std::string shownLine_;
  // The line of the previous frame, shown or not.
  std::string previousLine_;
  bool barOpen_ = false;
  // The hint on how to go on past a dialog was written (once a run, without pressDialogs).
  bool hintShown_ = false;
  Watch tipWindow_;
  Watch forceUpdateWindow_;
  Watch newVersionWindow_;
};

}  // namespace shell
