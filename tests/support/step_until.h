#pragma once

// Stepping the engine until a condition holds, by the rule of the shell's fast mode: while the
// PendingWork service counts outside work in flight (an HTTP request, an unpack, a worker job),
// each frame starts no sooner than `dt` (at least 1 ms) of real time after the one before, so game
// time runs no faster than real time against that work; with nothing in flight frames follow at
// once.
//
// So a test sees an answer at the same game time, within a frame or two, on a fast machine and
// on a loaded one, and game-time time-outs keep their meaning. Frames stepped with nothing in
// flight are bounded by `idleFrames`; the wait for outside work only by `hangGuard` of real time
// (a worker or server that never answers).

#include <chrono>
#include <functional>

#include "platform/core/engine.h"

namespace engine::testing {

struct StepLimits {
  int idleFrames = 10000;
  std::chrono::seconds hangGuard{60};
};

// Steps frames of `dt` until `done` holds (checked before each frame). Returns the number of
// frames stepped, or -1 when a limit was reached first.
int StepUntil(Engine& engine, double dt, const std::function<bool()>& done, StepLimits limits = {});
// The same with the test's own frame, `stepFrame`, which steps `dt` of game time (and may tick
// more than the engine).
int StepUntil(Engine& engine, double dt, const std::function<bool()>& done,
              const std::function<void()>& stepFrame, StepLimits limits = {});

}  // namespace engine::testing
