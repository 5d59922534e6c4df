#pragma once

// The log console's widgets, for a scene that does not bring its own: a screen-space canvas
// (drawn over the whole screen, above the game) holding
//   "BtnShowLog"        the button that shows and hides the window (always visible)
//   "LogWindow"         the window (Image background), hidden until shown:
//     "List"            a ScrollRect over "Content", where the reused rows sit (60 units each)
//     "ItemTemplate"    the inactive row template: Text, Button and RuntimeLogItem
//     "Detail"          a ScrollRect over "DetailContent" with the detail text "TxtDetail"
//     "TxtLogMailTitle" an InputField for a report title
//     "BtnSave", "BtnCopy", "BtnSend"  the console's buttons
// and the RuntimeLog on the root with every reference set. Drawing and scrolling are the UI
// layer's; this builds the tree and wires the buttons.

namespace engine {
class Engine;
}

class RuntimeLog;

// Builds the console under a new top-level object "RuntimeLog" and answers its component
// (which becomes the engine's console unless one exists already).
RuntimeLog& BuildRuntimeLogConsole(engine::Engine& engine);
