/*
 * Shows the startup's progress and keeps the loading tips. SetProgressPercent raises m_Percentage
 * and tweens the slider towards it, while Update derives the percentage text from the slider, so
 * the text follows the animation and not the raw progress. m_CanUpdate gates both: Start opens it,
 * StopUpdate closes it, and HideLogo reopens it or freezes a full bar. The tip methods settle
 * which list m_TipsStr holds, and a routine started in Awake moves the index through it.
 */
#include "boot/loading_scene_ctrl.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "boot/refer_scene_objects.h"
#include "boot/version_reader.h"
#include "common/app_const.h"
#include "diagnostics/crypt_util.h"
#include "platform/core/engine.h"
#include "platform/tween/ease.h"
#include "platform/tween/tweener.h"
#include "platform/tween/widget_tweens.h"
#include "script/util.h"

#define ENGINE_LOG_DOMAIN "boot"

namespace {

constexpr double kTipPeriodSeconds = 2.0;
constexpr int kFirstTipIndex = 2;
// Float sums of the task shares land a hair below a whole percentage (99.99999 for 100); the
// percentage is rounded down after this much allowance, which is far below one displayed step.
constexpr float kPercentTolerance = 1e-3f;

// An unknown name, an object without the component and a null `refer` all give null and add the
// name to `missing`, so Awake can report every absent widget in one warning.
template <class T>
T* FindReferred(const ReferSceneObjects* refer, const char* name, std::string& missing) {
  engine::SceneObject* object = refer == nullptr ? nullptr : refer->Get(name);
  T* found = nullptr;
  // A SceneObject is the holder of components and not one itself, so it is returned without
  // GetComponent.
  if constexpr (std::is_same_v<T, engine::SceneObject>) {
    found = object;
  } else {
    found = object == nullptr ? nullptr : object->GetComponent<T>();
  }
  if (found == nullptr) missing += std::string(" ") + name;
  return found;
}

}  // namespace

LoadingSceneCtrl::~LoadingSceneCtrl() {
  // Also covers a controller freed without its OnDestroy.
  engine::InstanceSlot<LoadingSceneCtrl>::Release(engine(), this);
}

void LoadingSceneCtrl::Awake() {
  // Joined without a separator, so the data path has to end in one.
  m_TipsPath = Util::DataPath(engine()) + kTipsFile;
  m_Percentage = 0.0f;
  m_AnimTime = 0.0f;
  engine::InstanceSlot<LoadingSceneCtrl>::Set(engine(), this);
  m_LoadList.clear();

  const auto* refer = sceneObject().GetComponent<ReferSceneObjects>();
  std::string missing;
  m_LoadingPanel.Set(FindReferred<engine::SceneObject>(refer, "PreloadPanel", missing));
  m_LoadSlider.Set(FindReferred<engine::Slider>(refer, "GameSlider", missing));
  m_LoadPercentage.Set(FindReferred<engine::Text>(refer, "txt_percent", missing));
  m_PackCount.Set(FindReferred<engine::Text>(refer, "pack_count", missing));
  m_Version.Set(FindReferred<engine::Text>(refer, "txt_version", missing));
  if (!missing.empty()) {
    ENGINE_LOG_WARNING(engine().log(), "loading scene controller '{}' lacks its widgets:{}",
                       sceneObject().path(), missing);
  }
  StartRoutine(RotateTips());
}

void LoadingSceneCtrl::Start() {
  m_TipsIndex = kFirstTipIndex;
  // Progress reported before this point is recorded but not drawn. The next report, even a lower
  // one, animates the bar to the recorded value.
  m_CanUpdate = true;
  engine::Engine& e = engine();
  if (engine::Text* version = versionText()) {
    version->text = fmt::format("V{}.{}", e.application().version(), VersionReader::Version(e));
  }
}

void LoadingSceneCtrl::Update() {
  if (!m_CanUpdate) return;
  engine::Slider* slider = loadSlider();
  engine::Text* percent = percentageText();
  if (slider == nullptr || percent == nullptr) return;
  // 0.4199 gives 41.991 and shows 41%, while 0.419999 gives 42.0009 and shows 42%.
  const auto whole = static_cast<int>(std::floor(slider->value() * 100.0f + kPercentTolerance));
  percent->text = fmt::format("{}%", whole);
}

void LoadingSceneCtrl::OnDestroy() {
  sliderTween_.Kill();
  engine::InstanceSlot<LoadingSceneCtrl>::Release(engine(), this);
}

void LoadingSceneCtrl::SetProgressPercent(float sliderValue, float /*animTime*/) {
  // NaN fails the comparison and is ignored with every other value that is not a rise.
  if (sliderValue > m_Percentage) m_Percentage = std::min(sliderValue, 1.0f);
  if (!m_CanUpdate) return;
  engine::Slider* slider = loadSlider();
  if (slider == nullptr) return;
  // One animation at a time: an older one, still heading for a lower value, would pull the bar
  // back on the frames it runs after this one.
  sliderTween_.Kill();
  // A report that is no rise gets here too: it leaves the target alone but restarts the animation
  // towards it over the full duration.
  const float duration = m_AnimTime != 0.0f ? m_AnimTime : m_DefaultAnimTime;
  sliderTween_ =
      engine::TweenSliderValue(engine::Tweener::Of(engine()), *slider, m_Percentage, duration)
          .SetEase(engine::Ease::Linear);
}

void LoadingSceneCtrl::ReadTipsTxt() {
  std::error_code error;
  // A file system error counts as a missing file instead of throwing. Each early return in this
  // method leaves the tip list as it was.
  if (!std::filesystem::is_regular_file(m_TipsPath, error)) return;
  std::ifstream in(m_TipsPath, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  if (in.bad()) {
    ENGINE_LOG_WARNING(engine().log(), "cannot read the loading tips {}", m_TipsPath);
    return;
  }
  const std::optional<std::vector<std::uint8_t>> plain =
      engine().Service<CryptUtil>().Decrypt(&bytes);
  if (!plain) {
    ENGINE_LOG_WARNING(engine().log(), "the loading tips {} do not decipher", m_TipsPath);
    return;
  }
  std::vector<std::string> tips;
  std::string_view text(reinterpret_cast<const char*>(plain->data()), plain->size());
  // The text after the last newline is a tip as well: "a\nb\n" gives "a", "b" and an empty one,
  // and an empty file text gives a single empty tip. A carriage return stays part of its line.
  while (true) {
    const std::size_t end = text.find('\n');
    tips.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  m_TipsStr = std::move(tips);
}

void LoadingSceneCtrl::UseBuiltInTips() {
  ENGINE_LOG_WARNING(engine().log(), "loading text提示读取不到,使用内置配置！");
  m_TipsStr = AppConst::DecompressStr;
}

void LoadingSceneCtrl::SetDownloadingTip() {
  if (m_IsShowedDownload) return;
  // A list read from the file takes precedence; the built-in one only fills the gap.
  if (!m_TipsStr) UseBuiltInTips();
  m_IsShowedDownload = true;
}

void LoadingSceneCtrl::SetDecompressTip() {
  // Sets the flag and touches no list. From then on SetDownloadingTip and SetLoadingTip return at
  // once.
  m_IsShowedDownload = true;
}

void LoadingSceneCtrl::SetLoadingTip() {
  if (m_IsShowedDownload || m_TipsStr) return;
  UseBuiltInTips();
}

void LoadingSceneCtrl::RotateTip() {
  if (!m_TipsStr) return;
  ++m_TipsIndex;
  // With 5 tips the index goes 2, 3, 4 and back to 2, so entries 0 and 1 are passed over. It is a
  // valid position only in a list of three or more.
  if (m_TipsIndex >= static_cast<int>(m_TipsStr->size())) m_TipsIndex = kFirstTipIndex;
}

engine::Routine LoadingSceneCtrl::RotateTips() {
  for (;;) {
    co_await engine::WaitForSeconds{kTipPeriodSeconds};
    RotateTip();
  }
}

void LoadingSceneCtrl::HideLogo() {
  m_CanUpdate = true;
  // The exact comparison can hold because SetProgressPercent caps the value at 1.0f; anything
  // below, however close, keeps the bar following.
  if (m_Percentage == 1.0f) {
    m_CanUpdate = false;
    // A tween still running would overwrite the full bar on its next step. The text is set by hand
    // because Update now returns early.
    sliderTween_.Kill();
    if (engine::Slider* slider = loadSlider()) slider->SetValue(1.0f);
    if (engine::Text* percent = percentageText()) percent->text = "100%";
  }
}

void LoadingSceneCtrl::StopUpdate() {
  m_CanUpdate = false;
}

void LoadingSceneCtrl::ChangeLoadText(const std::string& text) {
  if (engine::Text* count = packCountText()) count->text = text;
}

void LoadingSceneCtrl::LoadList() {
  if (m_LoadList.empty()) return;
  // A copy: the step may add steps.
  const std::function<bool()> step = m_LoadList.front();
  // An empty function counts as a step that is done. A step returning false stays in front and
  // runs again on the next call.
  m_LoadListRet = step ? step() : true;
  // Checked again because the step may have emptied the list, and erasing from an empty vector is
  // undefined.
  if (m_LoadListRet && !m_LoadList.empty()) m_LoadList.erase(m_LoadList.begin());
}
