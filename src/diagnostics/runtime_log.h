#pragma once

// The in-game log console: records every engine log message (also the info and warning lines
// the game manager mutes when it switches the engine log off), shows them in a scrollable list
// with a detail view, saves them to a file under "Log" in the persistent data directory and
// copies the shown entry to the clipboard.
//
// One instance per engine, kept across scene loads: a second one destroys its own object when
// it awakes. The recorded entries are a bounded ring (LogRing): LOG_MAX_COUNT entries, 1500
// unless the setting "console.maxEntries" says otherwise; a new entry past the bound drops the
// oldest. The list reuses a window of rows (item_list) as it scrolls, so 10,000 entries cost
// the rows that fit in the view, not 10,000 widgets: row k of the window shows entry
// first + k, where first follows the content's scroll position (60 units a row).
//
// The widgets come from the console's scene objects (runtime_log_console.h builds them):
// log_window, the list's content and scroll rect, the row template (carrying a RuntimeLogItem),
// the detail area and text, and the report title input.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/log_entry.h"
#include "diagnostics/log_ring.h"
#include "platform/core/component.h"
#include "platform/core/routine.h"

namespace engine {
class SceneObject;
class RectTransform;
class ScrollRect;
class Text;
class InputField;
class Canvas;
}  // namespace engine

class RuntimeLogItem;

class RuntimeLog : public engine::Component {
 public:
  static constexpr float kRowHeight = 60.0f;
  static constexpr float kContentPadding = 100.0f;
  static constexpr double kLayoutDelay = 0.5;
  static constexpr const char* kMaxEntriesKey = "console.maxEntries";

  // Set in the scene.
  engine::SceneObject* log_window = nullptr;
  engine::RectTransform* content = nullptr;
  engine::ScrollRect* scrollRect = nullptr;  // the list's scroll rect (its view sizes the rows)
  engine::SceneObject* itemTemplate = nullptr;
  engine::RectTransform* detailContent = nullptr;
  engine::Text* txtDetail = nullptr;
  engine::InputField* txtLogMailTitle = nullptr;
  engine::Canvas* canvas = nullptr;

  int LOG_MAX_COUNT = 1500;
  int TXT_MAX_LENGTH = 10000;
  std::string detailContentMsg;
  std::vector<RuntimeLogItem*> item_list;

  RuntimeLog();
  ~RuntimeLog() override;

  // The engine's console; null when there is none.
  static RuntimeLog* Instance(const engine::Engine& engine);

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDestroy() override;
  void LateUpdate() override;

  // The engine log's receiver.
  void OnLogMessage(const std::string& message, const std::string& stackTrace,
                    engine::LogLevel level);

  void OnBtnShowLog();
  // Saves the console's entries; the file's path, or "" on failure.
  std::string OnBtnSaveLogToFile() { return WriteLogToFile(); }
  std::string WriteLogToFile();
  void OnBtnCopyLogDetail();
  void OnBtnSendLog() {}
  void ShowItemDetail(int index, const LogEntry& entry);
  // Makes the rows the view needs and shows the entries they stand for; sets the content
  // height half a second later.
  void UpdateLogList();

  const LogRing& log_list() const { return *ring_; }
  LogRing& log_list() { return *ring_; }
  bool windowShown() const;
  // The entry the first row of the window shows.
  std::size_t firstShown() const { return first_; }
  // The saved console log's text for the entries now recorded.
  std::string SavedLogText() const;

 private:
  std::size_t RowsForView() const;
  std::size_t FirstForScroll() const;
  void ShowRows(std::size_t first);
  engine::Routine SetContentHeightLater();

  std::shared_ptr<LogRing> ring_;
  int receiver_ = 0;
  bool instance_ = false;
  std::size_t shownRevision_ = static_cast<std::size_t>(-1);
  std::size_t first_ = 0;
  std::size_t rowsShown_ = 0;
  float contentHeight_ = 0;
  bool heightPending_ = false;
};
