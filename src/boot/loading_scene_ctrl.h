#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "boot/widget_ref.h"
#include "platform/core/component.h"
#include "platform/core/instance_slot.h"
#include "platform/core/routine.h"
#include "platform/tween/tween_handle.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

// The loading scene's controller: the startup shows its progress and chooses its tips through
// the static Instance.
//
// Its widgets are found by name through the ReferSceneObjects on its own object:
//   "PreloadPanel" (the panel), "GameSlider" (a Slider), "txt_percent", "pack_count" and
//   "txt_version" (Texts).
// The bar never moves back: a progress value below the highest one received is ignored, and
// each rise animates the slider linearly to the new value over m_AnimTime seconds, or 0.5 s
// (m_DefaultAnimTime) when that is 0. Every frame the percentage text shows the slider's value
// as a whole percentage rounded down ("41%"). The controller only chooses a tip list and rotates
// an index through it every 2 s; it shows no tip itself.
class LoadingSceneCtrl : public engine::Component {
 public:
  static constexpr const char* kTipsFile = "lua/data/loading_tips.txt";

  // The engine's live controller, set in Awake and cleared in OnDestroy.
  static LoadingSceneCtrl* Instance(const engine::Engine& engine) {
    return engine::InstanceSlot<LoadingSceneCtrl>::Get(engine);
  }

  // The highest progress received, 0 to 1.
  float m_Percentage = 0.0f;
  float m_AnimTime = 0.0f;
  float m_DefaultAnimTime = 0.5f;
  // Whether the bar and its text follow the progress.
  bool m_CanUpdate = false;
  // The data directory + "lua/data/loading_tips.txt".
  std::string m_TipsPath;
  // The current tip list; nullopt until one is chosen.
  std::optional<std::vector<std::string>> m_TipsStr;
  int m_TipsIndex = 0;
  // Set once the downloading or decompress tips were chosen.
  bool m_IsShowedDownload = false;
  // Loading steps fed by the scene's bindings; LoadList runs the first one.
  std::vector<std::function<bool()>> m_LoadList;
  bool m_LoadListRet = false;

  ~LoadingSceneCtrl() override;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Raises the progress to `sliderValue` (0 to 1). `animTime` is not used: the animation time
  // is the controller's own.
  void SetProgressPercent(float sliderValue, float animTime = 0.0f);
  void SetDownloadingTip();
  void SetDecompressTip();
  void SetLoadingTip();
  // Reads the tip list from the enciphered tips file, one tip per line, when the file exists.
  void ReadTipsTxt();

  // Lets the bar follow the progress again; at exactly 100 % it freezes the bar full instead.
  void HideLogo();
  // The bar stops following the progress.
  void StopUpdate();
  // Sets the "pack_count" text.
  void ChangeLoadText(const std::string& text);
  // Runs the first loading step and drops it once it returns true.
  void LoadList();
  // Advances the tip index (what the 2-second timer runs): past the end it starts again at 2.
  void RotateTip();

  engine::SceneObject* loadingPanel() const { return m_LoadingPanel.Get(engine()); }
  engine::Slider* loadSlider() const { return m_LoadSlider.Get(engine()); }
  engine::Text* percentageText() const { return m_LoadPercentage.Get(engine()); }
  engine::Text* packCountText() const { return m_PackCount.Get(engine()); }
  engine::Text* versionText() const { return m_Version.Get(engine()); }

 private:
  engine::Routine RotateTips();
  void UseBuiltInTips();

  WidgetRef<engine::SceneObject> m_LoadingPanel;
  WidgetRef<engine::Slider> m_LoadSlider;
  WidgetRef<engine::Text> m_LoadPercentage;
  WidgetRef<engine::Text> m_PackCount;
  WidgetRef<engine::Text> m_Version;
  engine::TweenHandle sliderTween_;
};
