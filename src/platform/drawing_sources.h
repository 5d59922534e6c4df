#pragma once

namespace engine {

class Engine;

// Connects the drawing layer's seams to the layers that fill them: the UI draw list from the
// canvases (UiDrawListBuilder), the world-space canvases in the 3D view and the glyphs of text
// meshes from the text layout (TextSystem). The drawing layer knows neither; whoever opens a window
// (the shell, the picture tests) calls this once per engine.
void ConnectDrawingSources(Engine& engine);

}  // namespace engine
