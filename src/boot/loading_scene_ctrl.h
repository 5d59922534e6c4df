#pragma once

#include "platform/core/component.h"

// The loading scene's controller: the startup shows its progress and its tips through it.
// Stand-in: the progress bar and tip texts come with a later release; today it records them.
class LoadingSceneCtrl : public engine::Component {
 public:
  // Which tip the loading scene shows.
  enum class TipMode { None, Downloading, Decompress, Loading, TipsText };

  // The live controller, set in Awake and cleared in OnDestroy.
  static inline LoadingSceneCtrl* Instance = nullptr;

  // The progress shown, 0 to 1; it never moves back.
  float m_Percentage = 0.0f;
  TipMode tipMode = TipMode::None;

  ~LoadingSceneCtrl() override;

  void Awake() override;
  void OnDestroy() override;

  // Shows `sliderValue` (0 to 1; clamped) as the progress, moving there over `animTime`
  // seconds. A value below the one shown, or not a number, is ignored.
  void SetProgressPercent(float sliderValue, float animTime = 0.0f);
  void SetDownloadingTip();
  void SetDecompressTip();
  void SetLoadingTip();
  // Shows the tips read from the tips text.
  void ReadTipsTxt();
};
