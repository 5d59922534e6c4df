#include "apps/shell/headless_presentation.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include "boot/force_update_tip_window.h"
#include "boot/game_manager.h"
#include "boot/game_startup_workflow.h"
#include "boot/loading_scene_ctrl.h"
#include "boot/new_version_window.h"
#include "boot/startup_task.h"
#include "boot/tip_window.h"
#include "boot/widget_ref.h"
#include "platform/framework/manager_registry.h"
#include "platform/ui/button.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace shell {
namespace {

constexpr int kBarCells = 20;
// How close the slider must be to the progress received to count as at rest.
constexpr float kRestTolerance = 1e-4f;

// The label of a button: the text of its child "Text", else the button object's name.
std::string Label(const engine::Button* button) {
  if (button == nullptr) return "";
  const auto* text = FindWidget<engine::Text>(button->transform(), "Text");
  return text != nullptr ? text->text : button->sceneObject().name();
}

// Control characters (a server's text may carry them) would garble the terminal.
std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
  }
  return out;
}

std::string Bar(float value) {
  // The same allowance for float sums as the percentage text: a full bar at 99.99999 %.
  const int filled =
      std::clamp(static_cast<int>(std::floor(value * kBarCells + 1e-4f)), 0, kBarCells);
  return std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(kBarCells - filled), '.');
}

// What a dialog shows and the button the presentation presses.
struct DialogView {
  std::string message;
  std::vector<std::string> labels;
  engine::Button* press = nullptr;
};

DialogView View(const TipWindow& dialog) {
  DialogView view;
  if (const engine::Text* text = dialog.windowText()) view.message = text->text;
  if (const engine::Text* label = dialog.buttonLabel()) view.labels.push_back(label->text);
  if (dialog.supportButton() != nullptr) view.labels.push_back(Label(dialog.supportButton()));
  view.press = dialog.okButton();
  return view;
}

DialogView View(const ForceUpdateTipWindow& dialog) {
  DialogView view;
  if (const engine::Text* text = dialog.windowText()) view.message = text->text;
  if (const engine::Text* label = dialog.buttonLabel()) view.labels.push_back(label->text);
  view.press = dialog.okButton();
  return view;
}

DialogView View(const NewVersionWindow& window) {
  DialogView view;
  // The window's message is the scene's: the first text at "exitBG/tip", as in the other dialogs.
  if (const auto* text = FindWidget<engine::Text>(window.transform(), "exitBG/tip")) {
    view.message = text->text;
  }
  if (window.btnClose() != nullptr) view.labels.push_back(Label(window.btnClose()));
  if (window.btnUpdate() != nullptr) view.labels.push_back(Label(window.btnUpdate()));
  view.press = window.btnUpdate();
  return view;
}

// An English gloss of each startup task's name, shown beside it on a terminal.
std::string_view Gloss(std::string_view task) {
  static constexpr std::pair<std::string_view, std::string_view> kGlosses[] = {
      {"预加载", "preload"},      {"版本验证", "version check"}, {"更新下载", "update download"},
      {"ad初始化", "ad setup"},   {"母包解压", "extraction"},    {"SDK初始化", "SDK setup"},
      {"启动游戏", "game start"},
  };
  for (const auto& [name, gloss] : kGlosses) {
    if (name == task) return gloss;
  }
  return {};
}

}  // namespace

bool IsInteractiveTerminal(const std::ostream& out) {
  return &out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
}

HeadlessPresentation::HeadlessPresentation(engine::Engine& engine, std::ostream& out,
                                           Options options)
    : engine_(engine), out_(out), options_(options) {
  hook_ = engine_.AddHook(engine::FramePhase::Draw, [this] { OnFrameEnd(); });
}

HeadlessPresentation::~HeadlessPresentation() {
  engine_.RemoveHook(hook_);
  Finish();
}

void HeadlessPresentation::Finish() {
  if (!barOpen_) return;
  out_ << '\n';
  out_.flush();
  barOpen_ = false;
}

void HeadlessPresentation::WriteLine(const std::string& line) {
  Finish();
  out_ << line << '\n';
  out_.flush();
}

void HeadlessPresentation::OnFrameEnd() {
  ShowProgress();
  WatchDialog(TipWindow::Instance(engine_), tipWindow_);
  WatchDialog(ForceUpdateTipWindow::Instance(engine_), forceUpdateWindow_);
  WatchDialog(NewVersionWindow::Instance(engine_), newVersionWindow_);
}

void HeadlessPresentation::ShowProgress() {
  LoadingSceneCtrl* ctrl = LoadingSceneCtrl::Instance(engine_);
  if (ctrl == nullptr) return;
  const engine::Slider* slider = ctrl->loadSlider();
  const engine::Text* percent = ctrl->percentageText();
  if (slider == nullptr || percent == nullptr) return;

  std::string task;
  if (auto* registry = engine_.FindService<engine::ManagerRegistry>()) {
    auto* gm = registry->GetManager<GameManager>(GameManager::kRegistryName);
    if (gm != nullptr && gm->workflow != nullptr && !gm->workflow->tasks.empty()) {
      task = gm->workflow->tasks.front()->task_name;
    }
  }
  // Once the tasks are done the bar keeps the name of the last one.
  const bool taskChanged = !task.empty() && task != task_;
  if (!task.empty()) task_ = task;

  std::string line =
      fmt::format("loading [{}] {:>4} {}", Bar(slider->value()), percent->text, task_);
  if (const std::string_view gloss = Gloss(task_); options_.interactive && !gloss.empty()) {
    line += fmt::format(" ({})", gloss);
  }
  if (line == shownLine_) return;
  if (options_.interactive) {
    out_ << '\r' << line << "\x1b[K";
    out_.flush();
    barOpen_ = true;
    shownLine_ = line;
    return;
  }
  // At rest: the slider reached the progress and the text (set before the slider moves in a
  // frame) has caught up with it, so the line stayed the same for a frame.
  const bool atRest =
      std::abs(slider->value() - ctrl->m_Percentage) <= kRestTolerance && line == previousLine_;
  previousLine_ = line;
  if (!atRest && !taskChanged) return;
  WriteLine(line);
  shownLine_ = line;
}

template <class Dialog>
void HeadlessPresentation::WatchDialog(Dialog* dialog, Watch& watch) {
  if (dialog == nullptr) return;
  if (dialog->instanceId() != watch.componentId) {
    watch = Watch{};
    watch.componentId = dialog->instanceId();
  }
  const bool shown = dialog->sceneObject().activeInHierarchy();
  if (dialog->showCount() != watch.showCount) {
    watch.showCount = dialog->showCount();
    watch.pressPending = false;
    if (!shown) return;
    const DialogView view = View(*dialog);
    std::string line = "dialog: " + Printable(view.message);
    for (const std::string& label : view.labels) line += " [" + Printable(label) + "]";
    WriteLine(line);
    if (options_.pressDialogs) {
      watch.pressPending = true;
      watch.pressAt = engine_.time().time() + kPressDelaySeconds;
    } else if (!hintShown_) {
      hintShown_ = true;
      WriteLine(
          "dialog: waiting for an answer; this run has no window: run with --press-dialogs to "
          "answer it, or stop with Ctrl-C");
    }
    return;
  }
  if (!watch.pressPending || engine_.time().time() < watch.pressAt) return;
  watch.pressPending = false;
  if (!shown) return;  // closed some other way in the meantime
  engine::Button* button = View(*dialog).press;
  const std::string label = Printable(Label(button));
  if (button != nullptr && button->Click()) {
    WriteLine("dialog: pressed [" + label + "]");
  } else {
    WriteLine("dialog: cannot press [" + label + "]");
  }
}

}  // namespace shell
