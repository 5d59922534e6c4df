#pragma once

#include <cstdint>

namespace engine {

// What one frame's drawing submitted to GL.
struct DrawStats {
  int drawCalls = 0;
  int sceneDrawCalls = 0;
  int uiDrawCalls = 0;
  // Objects drawn by the scene's draw calls (instances), and UI triangles.
  int instances = 0;
  int uiTriangles = 0;
};

}  // namespace engine
