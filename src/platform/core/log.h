#pragma once

// The engine log: one object per running engine, passed by reference to whatever reports lines.
//
// A line has a level, a domain (the source folder that wrote it, e.g. "core") and a message.
// It goes to three kinds of listener:
//   - receivers: callbacks that get the bare message text, the stack trace and the level. Script
//     bindings and tests match these texts exactly, so nothing is prefixed to them.
//   - sinks: spdlog sinks (the shell adds a file sink for the player log). They get a formatted
//     line "[time] [warning] [core] message", followed by the stack trace when there is one.
//   - stderr, when verbose is on: "[warning] [core] message". This is a development aid and
//     ignores the enabled switch, so a run with logging turned off can still be watched. With
//     errors to stderr on (the shell turns it on), error and exception lines go there too
//     without verbose.
// The enabled switch mutes info and warning lines: when the log is disabled no receiver and no
// sink hears them, except recorders (AddRecorder), which hear every line. Error and exception lines
// (a script that fails, an engine fault) always reach the receivers and sinks, so that a team sees
// its errors whatever the switch says.
//
// Thread safety: every member may be called from any thread. Receivers run on the thread that
// wrote the line and outside any lock held by the log, so a receiver may log, add or remove
// receivers (including itself) without deadlocking. A line written from inside a receiver
// callback is not passed to receivers again (that would recurse); it goes to the sinks and to
// stderr only.

#include <fmt/format.h>
#include <spdlog/sinks/sink.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error, Exception };

// Lower-case name of the level: "info", "warning", "error", "exception".
std::string_view LogLevelName(LogLevel level);

class Log {
 public:
  using Receiver = std::function<void(const std::string& message, const std::string& stackTrace,
                                      LogLevel level)>;

  Log();
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // Registers a receiver and returns its id (ids start at 1 and are never reused by this log).
  int AddReceiver(Receiver receiver);
  // Registers a recorder: a receiver that also hears the info and warning lines the enabled
  // switch mutes (the in-game log console keeps every line whatever the switch says). Removed
  // with RemoveReceiver like any receiver.
  int AddRecorder(Receiver recorder);
  // Unregisters a receiver; unknown ids are ignored. Once this returns, the receiver is not
  // called again for lines written afterwards, nor for the rest of a dispatch on the calling
  // thread that is already under way. A call already running on another thread may finish.
  void RemoveReceiver(int id);

  bool enabled() const { return enabled_.load(std::memory_order_relaxed); }
  void SetEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }
  bool verbose() const { return verbose_.load(std::memory_order_relaxed); }
  void SetVerbose(bool verbose) { verbose_.store(verbose, std::memory_order_relaxed); }
  bool errorsToStderr() const { return errorsToStderr_.load(std::memory_order_relaxed); }
  void SetErrorsToStderr(bool on) { errorsToStderr_.store(on, std::memory_order_relaxed); }

  // Adds a sink and sets its pattern to "[%Y-%m-%d %H:%M:%S.%e] %v" (the level and domain are
  // part of the text the log hands over). Set another pattern on the sink afterwards to change
  // the time stamp. The sink's own level filter is honoured. Sinks are written under a lock, so
  // single-threaded sinks are safe too.
  void AddSink(std::shared_ptr<spdlog::sinks::sink> sink);
  // Flushes every sink, e.g. before the process exits.
  void Flush();

  void Write(LogLevel level, std::string_view domain, std::string_view message,
             std::string_view stackTrace = {});

  template <class... A>
  void Info(std::string_view domain, fmt::format_string<A...> format, A&&... args) {
    Write(LogLevel::Info, domain, fmt::format(format, std::forward<A>(args)...));
  }
  template <class... A>
  void Warning(std::string_view domain, fmt::format_string<A...> format, A&&... args) {
    Write(LogLevel::Warning, domain, fmt::format(format, std::forward<A>(args)...));
  }
  template <class... A>
  void Error(std::string_view domain, fmt::format_string<A...> format, A&&... args) {
    Write(LogLevel::Error, domain, fmt::format(format, std::forward<A>(args)...));
  }
  template <class... A>
  void Exception(std::string_view domain, fmt::format_string<A...> format, A&&... args) {
    Write(LogLevel::Exception, domain, fmt::format(format, std::forward<A>(args)...));
  }

  // Log-once forms for conditions checked every frame: the first call with a given key writes
  // the line, later calls with the same key on this log do nothing. A call made while the log
  // is silent (disabled and not verbose; errors are never silent) does not use the key up, so the
  // line still appears once logging is turned back on.
  void WarningOnce(std::string_view onceKey, std::string_view domain, std::string_view message);
  void ErrorOnce(std::string_view onceKey, std::string_view domain, std::string_view message);

 private:
  struct ReceiverEntry {
    int id;
    Receiver callback;
    std::atomic<bool> active{true};
    bool hearsMuted = false;
  };

  void WriteOnce(LogLevel level, std::string_view onceKey, std::string_view domain,
                 std::string_view message);
  int AddEntry(Receiver receiver, bool hearsMuted);
  // With `mutedOnly`, only the recorders hear the line.
  void DispatchToReceivers(LogLevel level, std::string_view message, std::string_view stackTrace,
                           bool mutedOnly = false);
  void WriteToSinks(LogLevel level, std::string_view domain, std::string_view message,
                    std::string_view stackTrace);

  std::atomic<bool> enabled_{true};
  std::atomic<bool> verbose_{false};
  std::atomic<bool> errorsToStderr_{false};

  std::mutex receiversMutex_;
  std::vector<std::shared_ptr<ReceiverEntry>> receivers_;
  int nextReceiverId_ = 1;

  std::mutex sinksMutex_;
  std::vector<std::shared_ptr<spdlog::sinks::sink>> sinks_;

  std::mutex onceMutex_;
  std::unordered_set<std::string> onceKeys_;
};

}  // namespace engine

// Logging macros for engine code. Each source file that uses them names its domain first:
//   #define ENGINE_LOG_DOMAIN "core"
#define ENGINE_LOG_INFO(log, ...) (log).Info(ENGINE_LOG_DOMAIN, __VA_ARGS__)
#define ENGINE_LOG_WARNING(log, ...) (log).Warning(ENGINE_LOG_DOMAIN, __VA_ARGS__)
#define ENGINE_LOG_ERROR(log, ...) (log).Error(ENGINE_LOG_DOMAIN, __VA_ARGS__)
#define ENGINE_LOG_EXCEPTION(log, ...) (log).Exception(ENGINE_LOG_DOMAIN, __VA_ARGS__)
