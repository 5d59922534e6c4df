#pragma once

namespace engine::shader_sources {

// The GLSL 3.30 core sources of the drawing's programs.

// Meshes, sprites and particles, instanced. Per vertex: position, normal, uv (0-2); per
// instance: model matrix columns (3-6), tint (7), texture rectangle (8).
extern const char* const kSceneVertex;
// uMode 0: lit by the directional light and ambient; 1: unlit (sprites); 2: unlit round
// particle with soft edges; 3: text, the texture's alpha being the glyphs' coverage.
extern const char* const kSceneFragment;

// The UI draw list: screen-pixel positions, uv, tint.
extern const char* const kUiVertex;
extern const char* const kUiFragment;

// What is drawn when a program is refused: flat magenta, same inputs as the scene program.
extern const char* const kPlaceholderFragment;

}  // namespace engine::shader_sources
