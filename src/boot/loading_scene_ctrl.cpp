#include "boot/loading_scene_ctrl.h"

#include <algorithm>
#include <cmath>

LoadingSceneCtrl::~LoadingSceneCtrl() {
  // Also covers a controller freed without its OnDestroy.
  if (Instance == this) Instance = nullptr;
}

void LoadingSceneCtrl::Awake() {
  Instance = this;
}

void LoadingSceneCtrl::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

void LoadingSceneCtrl::SetProgressPercent(float sliderValue, float /*animTime*/) {
  if (std::isnan(sliderValue)) return;
  m_Percentage = std::max(m_Percentage, std::clamp(sliderValue, 0.0f, 1.0f));
}

void LoadingSceneCtrl::SetDownloadingTip() {
  tipMode = TipMode::Downloading;
}

void LoadingSceneCtrl::SetDecompressTip() {
  tipMode = TipMode::Decompress;
}

void LoadingSceneCtrl::SetLoadingTip() {
  tipMode = TipMode::Loading;
}

void LoadingSceneCtrl::ReadTipsTxt() {
  tipMode = TipMode::TipsText;
}
