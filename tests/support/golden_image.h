#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/gl/window_host.h"

namespace engine::testing {

// An RGBA8 picture, rows from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  // The pixel at (x, y), y from the top.
  Color At(int x, int y) const;
};

// Compares `actual` with the reference tests/fixtures/golden/<name>.png. It matches when the
// sizes agree and at most `maxBadShare` of the pixels have a channel further than
// `channelTolerance` (0-255) from the reference. On a mismatch, or when there is no reference,
// the actual picture and a difference picture (mismatching pixels red over a grey copy of the
// reference) are written as <name>.actual.png and <name>.diff.png in golden-output/ of the
// test's working folder, and the failure names them. With PUSHER_UPDATE_GOLDEN=1 in the
// environment the reference is written from `actual` instead (to make or renew one; look at
// it before committing it).
::testing::AssertionResult MatchesGolden(const Image& actual, std::string_view name,
                                         int channelTolerance = 12, double maxBadShare = 0.004);

// An offscreen window of `width` x `height` pixels on an engine, for drawing tests: each Frame
// steps the engine by `dt` (which pumps events and draws) and reads the picture back. Fails the
// test (and stays empty) when no GL context can be had.
class OffscreenView {
 public:
  OffscreenView(Engine& engine, int width, int height);

  bool ok() const { return host_ != nullptr; }
  WindowHost& host() { return *host_; }
  Image Frame(double dt = 1.0 / 60.0);
  // Reads the last frame without stepping.
  Image Read() const;

 private:
  Engine& engine_;
  std::unique_ptr<WindowHost> host_;
};

}  // namespace engine::testing
