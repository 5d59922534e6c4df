#include <limits>

#include "platform/core/text_format.h"
#include "script/util.h"

#define ENGINE_LOG_DOMAIN "script"

std::int64_t Util::GetTime() {
  return GetTime(std::chrono::system_clock::now());
}

std::int64_t Util::GetTime(std::chrono::system_clock::time_point now) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
}

double Util::NowMillisecond() {
  return NowMillisecond(std::chrono::system_clock::now());
}

double Util::NowMillisecond(std::chrono::system_clock::time_point now) {
  return static_cast<double>(engine::LocalDateTime(now).CivilMilliseconds());
}

std::string Util::UnixTimeToDate(std::int64_t unixTime, std::string_view formatDateStr) {
  constexpr std::int64_t kTicksPerSecond = 10'000'000;
  if (unixTime > std::numeric_limits<std::int64_t>::max() / kTicksPerSecond ||
      unixTime < std::numeric_limits<std::int64_t>::min() / kTicksPerSecond) {
    return "";
  }
  const engine::DateTime epoch = engine::LocalDateTime(std::chrono::system_clock::time_point{});
  const engine::DateTime at =
      engine::DateTime::FromCivilMilliseconds(epoch.CivilMilliseconds() + unixTime * 1000);
  if (!at.valid()) return "";
  return engine::FormatDateTime(at, formatDateStr);
}

std::string Util::FormatDateToMail(std::string_view date) {
  return FormatDateToMail(date, std::chrono::system_clock::now());
}

std::string Util::FormatDateToMail(std::string_view date,
                                   std::chrono::system_clock::time_point now) {
  const auto parsed = engine::ParseDateTime(date);
  if (!parsed) return "";
  const std::int64_t days = engine::LocalDateTime(now).DayNumber() - parsed->DayNumber();
  if (days != 0 && days < 30) return std::to_string(days) + "天前";
  if (days >= 30) return std::to_string(days / 30) + "月前";
  return engine::FormatDateTime(*parsed, "HH:mm");
}
