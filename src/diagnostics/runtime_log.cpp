#include "diagnostics/runtime_log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "diagnostics/clipboard.h"
#include "diagnostics/runtime_log_item.h"
#include "diagnostics/write_files.h"
#include "platform/core/engine.h"
#include "platform/core/instance_slot.h"
#include "platform/core/settings.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/text.h"

#define ENGINE_LOG_DOMAIN "diagnostics"

namespace {

using Slot = engine::InstanceSlot<RuntimeLog>;

engine::RectTransform& RectOf(engine::SceneObject& object) {
  if (auto* rect = object.GetComponent<engine::RectTransform>()) return *rect;
  return object.AddComponent<engine::RectTransform>();
}

engine::Routine SetHeightLater(engine::RectTransform* rect, float height) {
  co_await engine::WaitForSeconds{RuntimeLog::kLayoutDelay};
  rect->sizeDelta.y = height;
}

}  // namespace

RuntimeLog::RuntimeLog()
    : ring_(std::make_shared<LogRing>(static_cast<std::size_t>(LOG_MAX_COUNT))) {}

RuntimeLog::~RuntimeLog() {
  if (instance_) Slot::Release(engine(), this);
}

RuntimeLog* RuntimeLog::Instance(const engine::Engine& engine) {
  return Slot::Get(engine);
}

void RuntimeLog::Awake() {
  if (RuntimeLog* existing = Slot::Get(engine()); existing != nullptr && existing != this) {
    engine().Destroy(sceneObject());
    return;
  }
  Slot::Set(engine(), this);
  instance_ = true;
  if (sceneObject().transform().parent() == nullptr) engine().KeepAcrossLoads(sceneObject());
  if (const auto* settings = engine().FindService<engine::Settings>()) {
    try {
      const std::int64_t wanted = settings->GetInt(kMaxEntriesKey, LOG_MAX_COUNT);
      if (wanted >= 1 && wanted <= 1'000'000) {
        LOG_MAX_COUNT = static_cast<int>(wanted);
      } else {
        ENGINE_LOG_WARNING(engine().log(), "{}: {} is not from 1 to 1000000; keeping {}",
                           kMaxEntriesKey, wanted, LOG_MAX_COUNT);
      }
    } catch (const engine::SettingsError& e) {
      ENGINE_LOG_WARNING(engine().log(), "{}; keeping {} entries", e.what(), LOG_MAX_COUNT);
    }
  }
  ring_->SetCapacity(static_cast<std::size_t>(LOG_MAX_COUNT));
}

void RuntimeLog::Start() {
  if (!instance_) return;
  // Over the whole screen, whatever camera is main: the console outlives the scenes, and a
  // camera of the scene it started in would be gone after the next load (the canvas holds its
  // camera by plain pointer).
  if (canvas != nullptr) {
    canvas->SetRenderMode(engine::Canvas::RenderMode::ScreenSpaceOverlay);
    canvas->worldCamera = nullptr;
  }
  if (log_window != nullptr) log_window->SetActive(false);
  ShowItemDetail(0, LogEntry{});
}

void RuntimeLog::OnEnable() {
  if (!instance_ || receiver_ != 0) return;
  // The receiver holds the ring, not the component: a line written while the object goes away
  // still lands somewhere valid.
  receiver_ = engine().log().AddRecorder([ring = ring_](const std::string& message,
                                                        const std::string& stackTrace,
                                                        engine::LogLevel level) {
    ring->Add(LogEntry{message, LogTypeOf(level), stackTrace});
  });
}

void RuntimeLog::OnDestroy() {
  if (receiver_ != 0) engine().log().RemoveReceiver(receiver_);
  receiver_ = 0;
}

void RuntimeLog::OnLogMessage(const std::string& message, const std::string& stackTrace,
                              engine::LogLevel level) {
  ring_->Add(LogEntry{message, LogTypeOf(level), stackTrace});
}

bool RuntimeLog::windowShown() const {
  return log_window != nullptr && log_window->activeSelf();
}

void RuntimeLog::OnBtnShowLog() {
  if (log_window == nullptr) return;
  if (!log_window->activeSelf()) {
    log_window->SetActive(true);
    UpdateLogList();
  } else {
    log_window->SetActive(false);
    ShowItemDetail(0, LogEntry{});
  }
}

std::size_t RuntimeLog::RowsForView() const {
  float height = 0;
  if (scrollRect != nullptr) {
    if (engine::RectTransform* view =
            scrollRect->view != nullptr
                ? scrollRect->view
                : scrollRect->sceneObject().GetComponent<engine::RectTransform>()) {
      height = view->rect().height;
    }
  }
  if (!(height > 0)) height = static_cast<float>(engine().screen().height());
  return static_cast<std::size_t>(std::ceil(height / kRowHeight)) + 1;
}

std::size_t RuntimeLog::FirstForScroll() const {
  if (content == nullptr) return 0;
  const float y = content->anchoredPosition().y;
  if (!(y > 0)) return 0;
  return static_cast<std::size_t>(y / kRowHeight);
}

void RuntimeLog::UpdateLogList() {
  const std::size_t count = ring_->size();
  const std::size_t wanted = std::min(count, RowsForView());
  // Rows are made once and kept; the window only grows.
  while (item_list.size() < wanted && itemTemplate != nullptr && content != nullptr) {
    engine::SceneObject& row = engine().Instantiate(*itemTemplate, &content->transform());
    row.SetActive(true);
    row.transform().SetLocalScale({1, 1, 1});
    row.transform().SetLocalRotation(engine::Quaternion::identity());
    engine::Vector3 p = row.transform().localPosition();
    p.z = 0;
    row.transform().SetLocalPosition(p);
    auto* item = row.GetComponent<RuntimeLogItem>();
    if (item == nullptr) item = &row.AddComponent<RuntimeLogItem>();
    item->manager = this;
    // A template copy keeps its text reference when the class is described; otherwise the
    // row's own label serves.
    if (item->text == nullptr) {
      item->text = row.GetComponentInChildren<engine::Text>(true);
    }
    if (auto* button = row.GetComponent<engine::Button>()) {
      button->onClick.AddListener([item] { item->ShowDetail(); });
    }
    item_list.push_back(item);
  }
  shownRevision_ = ring_->revision();
  ShowRows(FirstForScroll());
  if (content != nullptr) {
    // One wait at a time: a list refreshed every frame sets the height it has half a second
    // after the first refresh of the wait.
    contentHeight_ = kRowHeight * static_cast<float>(count) + kContentPadding;
    if (!heightPending_) {
      heightPending_ = true;
      StartRoutine(SetContentHeightLater());
    }
  }
}

engine::Routine RuntimeLog::SetContentHeightLater() {
  co_await engine::WaitForSeconds{kLayoutDelay};
  heightPending_ = false;
  if (content != nullptr) content->sizeDelta.y = contentHeight_;
}

void RuntimeLog::ShowRows(std::size_t first) {
  const std::size_t count = ring_->size();
  const std::size_t rows = item_list.size();
  if (count > rows) {
    first = std::min(first, count - rows);
  } else {
    first = 0;
  }
  first_ = first;
  const std::vector<LogEntry> entries = ring_->Slice(first, rows);
  rowsShown_ = entries.size();
  for (std::size_t k = 0; k < rows; ++k) {
    RuntimeLogItem* item = item_list[k];
    const bool used = k < entries.size();
    if (item->sceneObject().activeSelf() != used) item->sceneObject().SetActive(used);
    if (!used) continue;
    item->index = static_cast<int>(first + k);
    item->content = entries[k];
    item->ShowContent();
    RectOf(item->sceneObject())
        .SetAnchoredPosition({0.0f, -kRowHeight * static_cast<float>(first + k)});
  }
}

void RuntimeLog::LateUpdate() {
  if (!instance_ || !windowShown()) return;
  if (ring_->revision() != shownRevision_) {
    UpdateLogList();
  } else if (FirstForScroll() != first_ && ring_->size() > item_list.size()) {
    ShowRows(FirstForScroll());
  }
}

void RuntimeLog::ShowItemDetail(int index, const LogEntry& entry) {
  if (txtDetail == nullptr) return;
  detailContentMsg = DetailMessage(entry);
  txtDetail->text =
      fmt::format("[{:d}] ", index) +
      CutDetail(detailContentMsg, static_cast<std::size_t>(std::max(TXT_MAX_LENGTH, 0)));
  if (detailContent != nullptr) {
    StartRoutine(SetHeightLater(detailContent, txtDetail->preferredHeight() + kContentPadding));
  }
}

std::string RuntimeLog::SavedLogText() const {
  const std::vector<LogEntry> entries = ring_->Snapshot();
  std::string text;
  for (std::size_t j = 0; j < entries.size(); ++j) AppendSavedEntry(text, j, entries[j]);
  text += '\n';
  return text;
}

std::string RuntimeLog::WriteLogToFile() {
  ENGINE_LOG_WARNING(engine().log(), "开始保存日志...");
  return WriteFiles::WriteFrameToFile(engine(), SavedLogText());
}

void RuntimeLog::OnBtnCopyLogDetail() {
  if (detailContentMsg.empty()) return;
  Clipboard& clipboard = engine().Service<Clipboard>();
  if (!clipboard.SetText(detailContentMsg)) {
    ENGINE_LOG_WARNING(engine().log(), "the log entry was not copied: {}", clipboard.lastError());
  }
}
