#pragma once

// The frame-rate overlay: frames per second, measured over at least 0.3 seconds of real time,
// the pointer width, the frame time, the process's memory and the draw calls of the last frame
// (engine::FrameStats, filled by the drawing layer), and while scripts have thrown coins the
// return to player (CollectCoin / ThrowCoin).
//
// The labels are UI Text widgets on a canvas of the overlay's own, 120 by 30 at x = 100, font
// size 50 in red, one line each at 200 ("FPS: "), 300 ("Bit: "), 400 ("RTP: ", only while
// ThrowCoin > 0), 500 ("Frame: "), 600 ("Mem: ") and 700 ("Draw calls: ") above the bottom of
// the screen. Numbers use the shortest text form of a float.

#include <string>
#include <vector>

#include "platform/core/component.h"

namespace engine {
class Text;
}

class FPSShower : public engine::Component {
 public:
  // Set by scripts; shared by every overlay of the process.
  static inline float ThrowCoin = 0;
  static inline float CollectCoin = 0;

  float m_UpdateShowDeltaTime = 0.3f;
  float m_LastUpdateShowTime = 0;
  int m_FrameUpdate = 0;
  float m_FPS = 0;

  static bool IsAndroid64bit() { return sizeof(void*) == 8; }

  void Awake() override;
  void Update() override;
  void LateUpdate() override;

  // The label texts as they are shown now, in the order above ("" for a hidden RTP line).
  std::vector<std::string> Lines() const;
  // The label widgets, in the same order.
  const std::vector<engine::Text*>& labels() const { return labels_; }

  // The resident memory of the process in bytes; 0 when it cannot be read.
  static long long ResidentBytes();

 private:
  std::vector<engine::Text*> labels_;
  float frameTime_ = 0;
};
