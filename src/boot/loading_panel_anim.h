#pragma once

#include "boot/widget_ref.h"
#include "platform/core/component.h"
#include "platform/tween/tween_handle.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

// The progress animation of the game's later loading panels: when it starts it runs a value from
// 0 to 1 over m_LoadingTime seconds, showing it on the slider and as a percentage rounded up
// ("37%"). The first panel of a run (AppConst::IsInit still set) is the startup's own, which
// shows real progress: that one only clears the flag and animates nothing.
class LoadingPanelAnim : public engine::Component {
 public:
  float m_LoadingTime = 1.0f;

  engine::Slider* loadingSlider() const { return m_LoadingSlider.Get(engine()); }
  void SetLoadingSlider(engine::Slider* slider) { m_LoadingSlider.Set(slider); }
  engine::Text* loadingPercentText() const { return m_LoadingPercentText.Get(engine()); }
  void SetLoadingPercentText(engine::Text* text) { m_LoadingPercentText.Set(text); }
  // The running tween (inert once it ended).
  const engine::TweenHandle& tween() const { return m_Tween; }

  void Start() override;
  void OnDestroy() override;

 private:
  void Show(float value);

  WidgetRef<engine::Slider> m_LoadingSlider;
  WidgetRef<engine::Text> m_LoadingPercentText;
  engine::TweenHandle m_Tween;
  float value_ = 0.0f;
};
