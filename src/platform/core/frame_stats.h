#pragma once

// Counters of the last drawn frame, one per engine (engine.Service<FrameStats>()): the drawing
// layer fills them as it draws, the frame-rate overlay reads them. Plain values for the main
// thread; zero while nothing draws (a headless run).

#include <cstdint>

namespace engine {

struct FrameStats {
  // Draw calls issued for the last frame.
  std::int64_t drawCalls = 0;
};

}  // namespace engine
