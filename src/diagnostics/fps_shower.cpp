#include "diagnostics/fps_shower.h"

#include <fmt/format.h>
#include <unistd.h>

#include <fstream>

#include "platform/core/engine.h"
#include "platform/core/frame_stats.h"
#include "platform/math/color.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace {

constexpr float kLabelX = 100;
constexpr float kLabelWidth = 120;
constexpr float kLabelHeight = 30;
constexpr int kFontSize = 50;
constexpr float kRowsAboveBottom[] = {200, 300, 400, 500, 600, 700};

std::string FloatText(float v) {
  return fmt::format("{}", v);
}

}  // namespace

void FPSShower::Awake() {
  engine::SceneObject& root = engine().CreateObject("FPSShowerCanvas", &transform());
  root.AddComponent<engine::Canvas>().sortingOrder = 32767;
  for (float above : kRowsAboveBottom) {
    engine::SceneObject& label = engine().CreateObject("Label", &root.transform());
    auto& rect = label.AddComponent<engine::RectTransform>();
    rect.SetAnchorMin({0, 0});
    rect.SetAnchorMax({0, 0});
    rect.SetPivot({0, 0});
    rect.sizeDelta = {kLabelWidth, kLabelHeight};
    rect.SetAnchoredPosition({kLabelX, above});
    auto& text = label.AddComponent<engine::Text>();
    text.fontSize = kFontSize;
    text.color = engine::Color{1, 0, 0, 1};
    labels_.push_back(&text);
  }
  m_LastUpdateShowTime = static_cast<float>(engine().time().realtimeSinceStartup());
}

void FPSShower::Update() {
  ++m_FrameUpdate;
  frameTime_ = static_cast<float>(engine().time().unscaledDeltaTime());
  const float now = static_cast<float>(engine().time().realtimeSinceStartup());
  const float elapsed = now - m_LastUpdateShowTime;
  if (elapsed >= m_UpdateShowDeltaTime) {
    m_FPS = static_cast<float>(m_FrameUpdate) / elapsed;
    m_FrameUpdate = 0;
    m_LastUpdateShowTime = now;
  }
}

std::vector<std::string> FPSShower::Lines() const {
  std::vector<std::string> lines;
  lines.push_back("FPS: " + FloatText(m_FPS));
  lines.push_back(std::string("Bit: ") + (IsAndroid64bit() ? "64" : "32"));
  lines.push_back(ThrowCoin > 0 ? "RTP: " + FloatText(CollectCoin / ThrowCoin) + "[" +
                                      FloatText(CollectCoin) + "/" + FloatText(ThrowCoin) + "]"
                                : std::string());
  lines.push_back(fmt::format("Frame: {:.1f} ms", frameTime_ * 1000.0f));
  lines.push_back(
      fmt::format("Mem: {:.1f} MB", static_cast<double>(ResidentBytes()) / (1024.0 * 1024.0)));
  const auto* stats = engine().FindService<engine::FrameStats>();
  lines.push_back(fmt::format("Draw calls: {}", stats != nullptr ? stats->drawCalls : 0));
  return lines;
}

void FPSShower::LateUpdate() {
  const std::vector<std::string> lines = Lines();
  for (std::size_t i = 0; i < labels_.size() && i < lines.size(); ++i) {
    labels_[i]->text = lines[i];
    labels_[i]->SetEnabled(!lines[i].empty());
  }
}

long long FPSShower::ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0;
  long long resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return resident * static_cast<long long>(sysconf(_SC_PAGESIZE));
}
