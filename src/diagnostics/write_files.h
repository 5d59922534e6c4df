#pragma once

// The log-to-file recorder scripts switch on, and the writer of saved console logs.
//
// One recorder per engine, made on first use of WritFile. Making it subscribes to every engine
// log message (also the lines a switched-off log mutes), deletes an old "Log/PushLog.txt" and
// fixes time_span, the milliseconds since 1970 (UTC) that name this run's file
// "<persistent data>/Log/PushLog_<time_span>.txt". Each message becomes one line (see
// RecordedLine) written through a buffered file, so a long run keeps its log on disk rather than
// in memory; errors and exceptions are flushed at once. WriteStringToFile flushes the file and
// ends it with one line end (which the next line takes over).
//
// A write that fails (a full disk, a folder that cannot be made) is said once as an error,
// "写入文件失败！" followed by the file and the reason; the recorder then drops lines, counting
// them, until WriteStringToFile tries again. Lines may come from any thread.
//
// WriteFrameToFile writes a saved console log, "<persistent data>/Log/PushFrameLog_<ms>.txt",
// creating "Log" when it is missing.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "diagnostics/log_entry.h"

namespace engine {
class Engine;
}

class WriteFiles {
 public:
  explicit WriteFiles(engine::Engine& engine);
  ~WriteFiles();
  WriteFiles(const WriteFiles&) = delete;
  WriteFiles& operator=(const WriteFiles&) = delete;

  // The engine's recorder, made (and recording) on first use.
  static WriteFiles& WritFile(engine::Engine& engine);
  // Null while nothing has used WritFile.
  static WriteFiles* Find(const engine::Engine& engine);

  // Appends one line of `type` with `text` (no stack trace).
  void Log(LogType type, std::string_view text);
  // Flushes the recorded log file; a failure is said as "写入文件失败！" and otherwise ignored.
  void WriteStringToFile();
  // Writes `txt` as a new saved console log and answers its path; "" on failure, with the error
  // "写入文件失败！" and the reason.
  static std::string WriteFrameToFile(engine::Engine& engine, std::string_view txt);

  const std::string& time_span() const { return time_span_; }
  const std::string& mDevicePersistentPath() const { return persistentPath_; }
  std::filesystem::path recordPath() const;
  // Lines dropped since the last failed write.
  std::size_t droppedLines() const;
  bool failed() const;

 private:
  void Append(const LogEntry& entry);
  void AppendLocked(const LogEntry& entry);
  void WriteStringLocked();
  // Both under mutex_.
  bool EnsureOpen();
  void Fail(const std::string& reason);
  // Logs the failure noted by Fail, once, with mutex_ released.
  void SayFailure();

  engine::Engine& engine_;
  std::string time_span_;
  std::string persistentPath_;
  mutable std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  bool failed_ = false;
  std::string failNote_;
  bool endWritten_ = false;
  bool opened_ = false;
  std::size_t dropped_ = 0;
  int receiver_ = 0;
};
