/*
 * Records log messages in a per-run file and saves separate console logs on request. Each message
 * arrives through the engine's log callback, is formatted, and is then written under mutex_ to a
 * file that is opened on first need. A failure closes the file and puts the recorder in a dropping
 * state, which WriteStringToFile ends by trying again. Failures are noted under the lock but
 * logged after it is released, since logging can call back into the recorder.
 */
#include "diagnostics/write_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/core/engine.h"

#define ENGINE_LOG_DOMAIN "diagnostics"

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// The engine's recorder, once made.
struct WriteFilesSlot {
  std::shared_ptr<WriteFiles> instance;
};

std::filesystem::path LogFolder(const std::string& persistent) {
  return std::filesystem::path(persistent) / "Log";
}

}  // namespace

// Subscribing comes last, so a message from another thread finds the other members ready. The
// callback holds this object's address, which is why the destructor must unsubscribe. A failure to
// remove the old file is ignored.
WriteFiles::WriteFiles(engine::Engine& engine)
    : engine_(engine),
      time_span_(std::to_string(MillisecondsSinceEpoch())),
      persistentPath_(engine.application().persistentDataPath()) {
  std::error_code ec;
  std::filesystem::remove(LogFolder(persistentPath_) / "PushLog.txt", ec);
  receiver_ = engine_.log().AddRecorder(
      [this](const std::string& message, const std::string& stackTrace, engine::LogLevel level) {
        Append(LogEntry{message, LogTypeOf(level), stackTrace});
      });
}

// Unsubscribes before closing, so no later message is sent to a closed recorder. Closing also
// writes out what is still buffered, and buffer_ is freed only after this body ends.
WriteFiles::~WriteFiles() {
  engine_.log().RemoveReceiver(receiver_);
  std::lock_guard lock(mutex_);
  if (file_ != nullptr) std::fclose(file_);
}

WriteFiles& WriteFiles::WritFile(engine::Engine& engine) {
  WriteFilesSlot& slot = engine.Service<WriteFilesSlot>();
  if (!slot.instance) slot.instance = std::make_shared<WriteFiles>(engine);
  return *slot.instance;
}

// Uses FindService, so asking does not create a slot or start a recording.
WriteFiles* WriteFiles::Find(const engine::Engine& engine) {
  const WriteFilesSlot* slot = engine.FindService<WriteFilesSlot>();
  return slot != nullptr ? slot->instance.get() : nullptr;
}

std::filesystem::path WriteFiles::recordPath() const {
  return LogFolder(persistentPath_) / ("PushLog_" + time_span_ + ".txt");
}

std::size_t WriteFiles::droppedLines() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

bool WriteFiles::failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

// Returns at once while the file is open. On failure it calls Fail, so later lines are dropped
// without trying the disk again each time.
bool WriteFiles::EnsureOpen() {
  if (file_ != nullptr) return true;
  std::error_code ec;
  std::filesystem::create_directories(LogFolder(persistentPath_), ec);
  if (ec) {
    Fail(LogFolder(persistentPath_).string() + ": " + ec.message());
    return false;
  }
  const std::string path = recordPath().string();
  // The first open of the run starts the file; a reopen after a failure keeps what it holds.
  file_ = std::fopen(path.c_str(), opened_ ? "r+" : "w");
  // "r+" needs an existing file, so one that has disappeared is created anew. It also starts at
  // offset 0, hence the seek to the end. Append mode would not do: it forces writes to the end,
  // and AppendLocked must overwrite the last byte.
  if (file_ == nullptr && opened_) file_ = std::fopen(path.c_str(), "w");
  if (file_ != nullptr && opened_) std::fseek(file_, 0, SEEK_END);
  if (file_ == nullptr) {
    Fail(path + ": " + std::strerror(errno));
    return false;
  }
  opened_ = true;
  endWritten_ = false;
  // The stream uses this memory until it is closed. Replacing it here is possible because this
  // point is reached only after the previous stream was closed.
  buffer_ = std::make_unique<char[]>(kBufferSize);
  std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
  return true;
}

void WriteFiles::Fail(const std::string& reason) {
  if (file_ != nullptr) {
    std::fclose(file_);  // what stays in its buffer cannot be written either
    file_ = nullptr;
  }
  if (failed_) return;
  failed_ = true;
  failNote_ =
      "写入文件失败！" + reason + " (the recorded log drops lines until it is written again)";
}

// Swapping empties failNote_, which ends the recursion: if this error comes back through Append,
// the nested SayFailure finds no note and logs nothing.
void WriteFiles::SayFailure() {
  std::string note;
  {
    std::lock_guard lock(mutex_);
    note.swap(failNote_);
  }
  // Outside the lock: this line reaches the recorder's own receiver when it is not written from
  // inside a log dispatch, and is dropped there as the recorder has failed.
  if (!note.empty()) engine_.log().Error(ENGINE_LOG_DOMAIN, "{}", note);
}

void WriteFiles::Append(const LogEntry& entry) {
  AppendLocked(entry);
  SayFailure();
}

void WriteFiles::AppendLocked(const LogEntry& entry) {
  // Formatted before locking to keep the locked part short, so lines from two threads may land in
  // a different order than their times.
  const std::string line = RecordedLine(entry, LocalTimeText());
  std::lock_guard lock(mutex_);
  if (failed_) {
    ++dropped_;
    return;
  }
  if (!EnsureOpen()) {
    ++dropped_;
    return;
  }
  if (endWritten_) {
    // Take the place of the final line end the last WriteStringToFile wrote.
    std::fseek(file_, -1, SEEK_END);
    endWritten_ = false;
  }
  // Other lines may wait in the 65536-byte buffer, so a full disk can show up on a later line than
  // the first one it affects. An urgent line whose flush fails counts as dropped.
  const bool urgent = entry.type == LogType::Error || entry.type == LogType::Exception;
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() ||
      (urgent && std::fflush(file_) != 0)) {
    ++dropped_;
    Fail(recordPath().string() + ": " + std::strerror(errno));
  }
}

void WriteFiles::Log(LogType type, std::string_view text) {
  Append(LogEntry{std::string(text), type, {}});
}

void WriteFiles::WriteStringToFile() {
  WriteStringLocked();
  SayFailure();
}

void WriteFiles::WriteStringLocked() {
  std::lock_guard lock(mutex_);
  if (failed_) {
    // Try again from a new file: the lines kept before the failure are what the disk holds.
    failed_ = false;
    // Counting restarts with the new attempt. If opening fails again, Fail sets failed_ once more
    // and notes a fresh message.
    dropped_ = 0;
  }
  if (!EnsureOpen()) return;
  // Two calls in a row add only one line end; the second just flushes. With nothing recorded yet,
  // the file is created holding that line end alone.
  if (!endWritten_) {
    if (std::fputc('\n', file_) == EOF) {
      Fail(recordPath().string() + ": " + std::strerror(errno));
      return;
    }
    endWritten_ = true;
  }
  if (std::fflush(file_) != 0) Fail(recordPath().string() + ": " + std::strerror(errno));
}

// Independent of the recorder and its lock. A non-empty reason marks failure, and the one stream
// check after the flush covers opening, writing and flushing together.
std::string WriteFiles::WriteFrameToFile(engine::Engine& engine, std::string_view txt) {
  const std::filesystem::path folder = LogFolder(engine.application().persistentDataPath());
  const std::filesystem::path path =
      folder / ("PushFrameLog_" + std::to_string(MillisecondsSinceEpoch()) + ".txt");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string reason;
  if (ec) {
    reason = ec.message();
  } else {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(txt.data(), static_cast<std::streamsize>(txt.size()));
    out.flush();
    if (!out) reason = std::strerror(errno);
  }
  if (!reason.empty()) {
    ENGINE_LOG_ERROR(engine.log(), "写入文件失败！{}: {}", path.string(), reason);
    return "";
  }
  ENGINE_LOG_INFO(engine.log(), "...保存日志成功!{}", path.string());
  return path.string();
}
