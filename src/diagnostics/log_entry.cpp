#include "diagnostics/log_entry.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <chrono>
#include <ctime>

#include "platform/core/utf8.h"

LogType LogTypeOf(engine::LogLevel level) {
  switch (level) {
    case engine::LogLevel::Info:
      return LogType::Log;
    case engine::LogLevel::Warning:
      return LogType::Warning;
    case engine::LogLevel::Error:
      return LogType::Error;
    case engine::LogLevel::Exception:
      return LogType::Exception;
  }
  return LogType::Log;
}

std::string_view LogTypeName(LogType type) {
  switch (type) {
    case LogType::Error:
      return "Error";
    case LogType::Assert:
      return "Assert";
    case LogType::Warning:
      return "Warning";
    case LogType::Log:
      return "Log";
    case LogType::Exception:
      return "Exception";
  }
  return "Log";
}

std::string CutDetail(std::string_view text, std::size_t maxLength) {
  const std::string_view cut = engine::utf8::Prefix(text, maxLength);
  if (cut.size() == text.size()) return std::string(text);
  std::string out(cut);
  const std::size_t lastBegin = cut.rfind(kColorBegin);
  const std::size_t lastEnd = cut.rfind(kColorEnd);
  if (lastBegin != std::string_view::npos &&
      (lastEnd == std::string_view::npos || lastBegin > lastEnd)) {
    out += kCutMarker;
    out += kColorEnd;
  }
  return out;
}

std::string RowText(int index, std::string_view message) {
  const std::size_t cr = message.find('\r');
  const std::string_view shown =
      cr == std::string_view::npos || cr == 0 ? message : message.substr(0, cr);
  return fmt::format("[{:d}] {}", index, shown);
}

std::string DetailMessage(const LogEntry& entry) {
  return entry.message + "\n\n" + entry.stackTrace;
}

void AppendSavedEntry(std::string& out, std::size_t j, const LogEntry& entry) {
  out += "\n\n[";
  out += std::to_string(j);
  out += ']';
  out += LogTypeName(entry.type);
  out += entry.message;
  out += '\n';
  out += entry.stackTrace;
}

std::string RecordedLine(const LogEntry& entry, std::string_view localTime) {
  std::string line;
  line.reserve(entry.message.size() + localTime.size() + 16);
  line += LogTypeName(entry.type);
  line += " [";
  line += localTime;
  line += "]:";
  line += entry.message;
  if (entry.type == LogType::Error || entry.type == LogType::Exception) {
    line += " stackTrace:";
    line += entry.stackTrace;
  }
  line += '\n';
  return line;
}

std::int64_t MillisecondsSinceEpoch() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return fmt::format("{:%Y-%m-%d %H:%M:%S}", local);
}
