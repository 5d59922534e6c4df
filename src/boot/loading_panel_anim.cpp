/*
 * Plays a timed progress animation in which each tween step goes through Show, which stores the
 * value and draws it.
 */
#include "boot/loading_panel_anim.h"

#include <fmt/format.h>

#include <cmath>

#include "common/app_const.h"
#include "platform/core/engine.h"
#include "platform/tween/tweener.h"

void LoadingPanelAnim::Start() {
  if (AppConst::IsInit) {
    AppConst::IsInit = false;
    return;
  }
  value_ = 0.0f;
  m_Tween = engine::Tweener::Of(engine())
                .To([this] { return value_; }, [this](float v) { Show(v); }, 1.0f, m_LoadingTime)
                .SetTarget(*this);
}

void LoadingPanelAnim::OnDestroy() {
  // The tween's callbacks capture this component, so it must not run on after it.
  m_Tween.Kill();
}

void LoadingPanelAnim::Show(float value) {
  value_ = value;
  if (engine::Slider* slider = loadingSlider()) slider->SetValue(value);
  if (engine::Text* text = loadingPercentText()) {
    // 0.361 becomes 36.1 and shows as 37%.
    text->text = fmt::format("{}%", static_cast<int>(std::ceil(value * 100.0f)));
  }
}
