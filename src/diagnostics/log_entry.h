#pragma once

// One recorded engine log message as the diagnostics keep it, and the texts made from it: the
// console's row and detail texts, and the two log file formats.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/log.h"

// The log types the console and the files name; the numbers are the ones scripts see.
enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

struct LogEntry {
  std::string message;
  LogType type = LogType::Log;
  std::string stackTrace;
};

// Info lines are "Log", the other levels keep their names.
LogType LogTypeOf(engine::LogLevel level);
// "Error", "Assert", "Warning", "Log" or "Exception".
std::string_view LogTypeName(LogType type);

// The rich-text colour tags a cut detail text must not leave open.
inline constexpr std::string_view kColorBegin = "<color=#";
inline constexpr std::string_view kColorEnd = "</color>";
// What a cut that left a colour tag open ends with, before the closing tag.
inline constexpr std::string_view kCutMarker = "\n\r ... ...";

// A detail text of at most `maxLength` characters (code points) stays whole. A longer one is cut
// to its first `maxLength`; when the last "<color=#" of the cut comes after its last "</color>",
// the marker and "</color>" are appended.
std::string CutDetail(std::string_view text, std::size_t maxLength);

// A row's text: "[index] " followed by the message up to its first carriage return (the whole
// message when that is at position 0 or absent).
std::string RowText(int index, std::string_view message);

// The detail view's message: the message, two line feeds, the stack trace.
std::string DetailMessage(const LogEntry& entry);

// One entry of a saved console log: two line feeds, "[j]", the type's name, the message, a line
// feed and the stack trace.
void AppendSavedEntry(std::string& out, std::size_t j, const LogEntry& entry);

// One line of the recorded log: the type's name, " [", the local date and time, "]:", the
// message (for errors and exceptions followed by " stackTrace:" and the stack trace) and a line
// feed.
std::string RecordedLine(const LogEntry& entry, std::string_view localTime);

// Milliseconds since 1970-01-01 00:00 UTC, now.
std::int64_t MillisecondsSinceEpoch();
// The local date and time, "2027-01-03 09:15:02".
std::string LocalTimeText();
