/*
 * Carries each written line to stderr, the spdlog sinks and the receiver callbacks, with Write
 * deciding which of them hear it. Receivers, sinks and once-keys each have their own mutex.
 * Receivers are called from a copy of the list with no lock held, while sinks are written under
 * theirs. A per-thread stack of the logs being dispatched stops a receiver that logs from setting
 * off the receivers again.
 */
#include "platform/core/log.h"

#include <spdlog/details/log_msg.h>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace engine {
namespace {

// Only the time is added here; %v is the whole text from FormatLine, level and domain included.
constexpr std::string_view kSinkPattern = "[%Y-%m-%d %H:%M:%S.%e] %v";

// The logs whose receivers are being called on this thread, innermost last. A line written to
// one of them from inside a callback skips the receivers.
thread_local std::vector<const Log*> tDispatching;

// Pops in the destructor, so the stack stays right however the dispatch ends.
class DispatchScope {
 public:
  explicit DispatchScope(const Log* log) { tDispatching.push_back(log); }
  ~DispatchScope() { tDispatching.pop_back(); }
  DispatchScope(const DispatchScope&) = delete;
  DispatchScope& operator=(const DispatchScope&) = delete;
};

// Looks through the whole stack, not just its top: a receiver of log A may write to log B, whose
// receiver writes to A again.
bool IsDispatching(const Log* log) {
  return std::find(tDispatching.begin(), tDispatching.end(), log) != tDispatching.end();
}

spdlog::level::level_enum SpdlogLevel(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Warning:
      return spdlog::level::warn;
    case LogLevel::Error:
      return spdlog::level::err;
    case LogLevel::Exception:
      return spdlog::level::critical;
  }
  return spdlog::level::info;
}

// "[warning] [core] message", then the stack trace on the following lines.
std::string FormatLine(LogLevel level, std::string_view domain, std::string_view message,
                       std::string_view stackTrace) {
  std::string line = fmt::format("[{}] [{}] {}", LogLevelName(level), domain, message);
  if (!stackTrace.empty()) {
    line += '\n';
    line += stackTrace;
    // One trailing newline is dropped because stderr and the sinks' formatter each add their own.
    if (line.back() == '\n') line.pop_back();
  }
  return line;
}

// Error and exception lines pass the enabled switch.
bool IsError(LogLevel level) {
  return level == LogLevel::Error || level == LogLevel::Exception;
}

void WriteToStderr(const std::string& line) {
  // The newline is joined on first so that the line goes out in a single fwrite and other threads'
  // lines do not land inside it.
  std::string text = line + '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

std::string_view LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
    case LogLevel::Exception:
      return "exception";
  }
  return "unknown";
}

Log::Log() = default;
Log::~Log() = default;

int Log::AddReceiver(Receiver receiver) {
  return AddEntry(std::move(receiver), false);
}

int Log::AddRecorder(Receiver recorder) {
  return AddEntry(std::move(recorder), true);
}

// Entries are shared pointers so that a dispatch working from its copy of the list keeps a removed
// entry alive until it is done.
int Log::AddEntry(Receiver receiver, bool hearsMuted) {
  std::lock_guard lock(receiversMutex_);
  auto entry = std::make_shared<ReceiverEntry>();
  entry->id = nextReceiverId_++;
  entry->callback = std::move(receiver);
  entry->hearsMuted = hearsMuted;
  receivers_.push_back(entry);
  return entry->id;
}

void Log::RemoveReceiver(int id) {
  std::lock_guard lock(receiversMutex_);
  auto it = std::find_if(receivers_.begin(), receivers_.end(),
                         [id](const auto& entry) { return entry->id == id; });
  if (it == receivers_.end()) return;
  (*it)->active = false;
  // Erasing affects later dispatches only; the cleared flag is what stops one that has already
  // copied the list.
  receivers_.erase(it);
}

void Log::AddSink(std::shared_ptr<spdlog::sinks::sink> sink) {
  if (!sink) return;
  sink->set_pattern(std::string(kSinkPattern));
  std::lock_guard lock(sinksMutex_);
  sinks_.push_back(std::move(sink));
}

void Log::Flush() {
  std::lock_guard lock(sinksMutex_);
  for (const auto& sink : sinks_) {
    // Caught per sink, so one failure does not keep the rest from being flushed. The report goes
    // to stderr because sinksMutex_ is held and writing to the sinks would lock it again.
    try {
      sink->flush();
    } catch (const std::exception& e) {
      WriteToStderr(fmt::format("[error] [core] log sink flush failed: {}", e.what()));
    }
  }
}

void Log::Write(LogLevel level, std::string_view domain, std::string_view message,
                std::string_view stackTrace) {
  const bool error = IsError(level);
  if (verbose() || (error && errorsToStderr())) {
    WriteToStderr(FormatLine(level, domain, message, stackTrace));
  }
  // For example, an info line with the log disabled and verbose on reaches stderr and the
  // recorders, but no sink.
  if (!enabled() && !error) {
    if (!IsDispatching(this)) DispatchToReceivers(level, message, stackTrace, true);
    return;
  }
  // Sinks come first, so this line precedes in them whatever its receivers log in response.
  WriteToSinks(level, domain, message, stackTrace);
  if (!IsDispatching(this)) DispatchToReceivers(level, message, stackTrace);
}

void Log::WarningOnce(std::string_view onceKey, std::string_view domain, std::string_view message) {
  WriteOnce(LogLevel::Warning, onceKey, domain, message);
}

void Log::ErrorOnce(std::string_view onceKey, std::string_view domain, std::string_view message) {
  WriteOnce(LogLevel::Error, onceKey, domain, message);
}

void Log::WriteOnce(LogLevel level, std::string_view onceKey, std::string_view domain,
                    std::string_view message) {
  // Tested before the key is stored, so that a muted call leaves the key unused.
  if (!enabled() && !verbose() && !IsError(level)) return;
  {
    std::lock_guard lock(onceMutex_);
    // Warnings and errors share one key set: a key spent by WarningOnce also silences ErrorOnce.
    // The lock ends before Write, since a receiver may itself call a log-once form.
    if (!onceKeys_.emplace(onceKey).second) return;
  }
  Write(level, domain, message);
}

void Log::DispatchToReceivers(LogLevel level, std::string_view message, std::string_view stackTrace,
                              bool mutedOnly) {
  std::vector<std::shared_ptr<ReceiverEntry>> receivers;
  {
    std::lock_guard lock(receiversMutex_);
    if (receivers_.empty()) return;
    // Copied so that callbacks can add or remove receivers freely; one added during the dispatch
    // first hears a later line.
    receivers = receivers_;
  }
  DispatchScope scope(this);
  const std::string messageText(message);
  const std::string stackText(stackTrace);
  for (const auto& entry : receivers) {
    // The flag is read just before each call, so a receiver removed by an earlier one in this loop
    // is skipped.
    if (!entry->active || (mutedOnly && !entry->hearsMuted)) continue;
    try {
      entry->callback(messageText, stackText, level);
    } catch (const std::exception& e) {
      // The failure goes to the sinks only and the loop continues, so the remaining receivers
      // still get the line.
      WriteToSinks(LogLevel::Error, "core", fmt::format("log receiver failed: {}", e.what()), {});
    } catch (...) {
      WriteToSinks(LogLevel::Error, "core", "log receiver failed with an unknown exception", {});
    }
  }
}

void Log::WriteToSinks(LogLevel level, std::string_view domain, std::string_view message,
                       std::string_view stackTrace) {
  std::lock_guard lock(sinksMutex_);
  if (sinks_.empty()) return;
  const std::string line = FormatLine(level, domain, message, stackTrace);
  // The message holds views, so `line` has to outlive the loop below.
  const spdlog::details::log_msg msg(spdlog::string_view_t(domain.data(), domain.size()),
                                     SpdlogLevel(level),
                                     spdlog::string_view_t(line.data(), line.size()));
  for (const auto& sink : sinks_) {
    // The sinks are called without an spdlog logger, which would otherwise apply this level
    // filter.
    if (!sink->should_log(msg.level)) continue;
    try {
      sink->log(msg);
    } catch (const std::exception& e) {
      WriteToStderr(fmt::format("[error] [core] log sink failed: {}", e.what()));
    }
  }
}

}  // namespace engine
